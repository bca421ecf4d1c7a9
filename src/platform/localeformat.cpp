/*
 * Turns a Qt locale's separators and its date and time patterns into the core's TFormatSettings,
 * as Windows-1252 text. piecesOf splits a Qt pattern into three kinds of piece: fields rewritten
 * to the core's letters, dropped fields, and merged literal runs. patternFromQt joins these
 * pieces, keeping only literals that have a field or a pattern end on both sides. timeSeparatorOf
 * takes the literal between the hours and the minutes. formatSettingsFor keeps each core default
 * whose converted value comes out empty.
 */
#include "localeformat.h"

#include <optional>
#include <vector>

#include "util/textcodec.h"

namespace qnlv::platform {
namespace {

// If utf8ToCp1252 counts any character as lost, the whole text is unusable, so callers fall back
// to a default instead of writing a damaged value.
std::optional<std::string> toCp1252(const QString& text)
{
    std::size_t lost = 0;
    const QByteArray utf8 = text.toUtf8();
    std::string bytes = utf8ToCp1252(std::string_view(utf8.constData(), utf8.size()), &lost);
    if (lost) return std::nullopt;
    return bytes;
}

// Letters the core reads as fields, and its quote characters, are quoted so
// that literal text stays literal.
std::string quotedLiteral(std::string_view bytes)
{
    std::string out;
    for (const char c : bytes) {
        // A quote becomes "'" wrapped in double quotes, and the core's letters and the double
        // quote are wrapped in single quotes, so "de " becomes "'d'e ".
        if (c == '\'')
            out += "\"'\"";
        else if (std::string_view("dmyhns\"").find(c) != std::string_view::npos)
            out.append("'").append(1, c).append("'");
        else
            out += c;
    }
    return out;
}

struct TPiece {
    enum { Field, Dropped, Literal } kind;
    std::string field; // the core's letters
    QString literal;
};

std::vector<TPiece> piecesOf(const QString& p)
{
    std::vector<TPiece> pieces;
    // Quoted and unquoted text next to each other merge into one Literal, so patternFromQt sees a
    // field's real neighbours.
    const auto addLiteral = [&](const QString& text) {
        if (pieces.empty() || pieces.back().kind != TPiece::Literal)
            pieces.push_back({TPiece::Literal, {}, {}});
        pieces.back().literal += text;
    };
    qsizetype i = 0;
    while (i < p.size()) {
        const QChar c = p[i];
        if (c == u'\'') {
            // '' is a quote character, inside quoted text as well as outside.
            if (i + 1 < p.size() && p[i + 1] == u'\'') {
                addLiteral(QStringLiteral("'"));
                i += 2;
                continue;
            }
            QString text;
            ++i;
            while (i < p.size()) {
                if (p[i] == u'\'') {
                    if (i + 1 < p.size() && p[i + 1] == u'\'') {
                        text += u'\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                text += p[i++];
            }
            addLiteral(text);
            continue;
        }
        // Each field is chosen by its letter and by how often that letter repeats: in "dd.MM.yyyy"
        // the runs 2, 2 and 4 give "dd", "mm" and "yyyy".
        qsizetype run = 1;
        while (i + run < p.size() && p[i + run] == c) ++run;
        const auto field = [&](const char* one, const char* two) {
            pieces.push_back({TPiece::Field, run >= 2 ? two : one, {}});
        };
        switch (c.unicode()) {
        case u'd':
            if (run <= 2)
                field("d", "dd");
            else
                pieces.push_back({TPiece::Dropped, {}, {}});
            break;
        case u'M':
            field("m", "mm");
            break;
        case u'y':
            // Only a run of exactly two gives "yy"; "y" and "yyyy" both give "yyyy".
            pieces.push_back({TPiece::Field, run == 2 ? "yy" : "yyyy", {}});
            break;
        case u'h':
        case u'H':
            field("h", "hh");
            break;
        // Qt's minutes become the core's n, because the core's m is the month.
        case u'm':
            field("n", "nn");
            break;
        case u's':
            field("s", "ss");
            break;
        case u'A':
        case u'a':
            pieces.push_back({TPiece::Dropped, {}, {}});
            // An "AP" or "ap" marker is swallowed whole by counting its P into the run.
            if (run == 1 && i + 1 < p.size() && (p[i + 1] == u'P' || p[i + 1] == u'p')) ++run;
            break;
        case u'z':
        case u't':
            pieces.push_back({TPiece::Dropped, {}, {}});
            break;
        default:
            addLiteral(p.mid(i, run));
            break;
        }
        i += run;
    }
    return pieces;
}

std::string separatorFrom(const QString& text, const std::string& fallback)
{
    // A separator that Windows-1252 can hold is kept as it is, including an ordinary space.
    if (const auto bytes = toCp1252(text); bytes && !bytes->empty()) return *bytes;
    // Narrow and thin spaces group digits in many locales; the no-break
    // space is the one Windows-1252 has.
    if (!text.isEmpty() && text.trimmed().isEmpty()) return "\xA0";
    return fallback;
}

// The text between the hours and the minutes of a Qt time pattern.
std::string timeSeparatorOf(const QString& pattern, const std::string& fallback)
{
    const auto pieces = piecesOf(pattern);
    // Looks for an hour field, a literal and a minute field in a row: "HH:mm" gives ":", while
    // hours and minutes with nothing between them keep the fallback.
    for (std::size_t i = 0; i + 2 < pieces.size(); ++i) {
        if (pieces[i].kind == TPiece::Field && pieces[i].field[0] == 'h' &&
            pieces[i + 1].kind == TPiece::Literal && pieces[i + 2].kind == TPiece::Field &&
            pieces[i + 2].field[0] == 'n')
            return separatorFrom(pieces[i + 1].literal, fallback);
    }
    return fallback;
}

} // namespace

std::string patternFromQt(const QString& qtPattern)
{
    const auto pieces = piecesOf(qtPattern);
    std::string out;
    bool anyField = false;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const TPiece& piece = pieces[i];
        if (piece.kind == TPiece::Field) {
            out += piece.field;
            anyField = true;
            continue;
        }
        if (piece.kind == TPiece::Dropped) continue;
        // Text next to a field that drops out belonged to that field.
        const bool afterField = i == 0 || pieces[i - 1].kind == TPiece::Field;
        // A literal is kept only when it has a field or a pattern end on both sides: in "dddd, d
        // MMMM yyyy" the ", " after the dropped weekday is lost, giving "d mm yyyy".
        const bool beforeField = i + 1 == pieces.size() || pieces[i + 1].kind == TPiece::Field;
        if (!afterField || !beforeField) continue;
        // An unencodable literal at the start or end is simply left out.
        const auto bytes = toCp1252(piece.literal);
        if (bytes) {
            out += quotedLiteral(*bytes);
        } else if (i > 0 && i + 1 < pieces.size()) {
            return {}; // fields run together without their separator: unusable
        }
    }
    if (!anyField) return {};
    // Spaces kept at either end, such as one after the last field, are trimmed; because there is a
    // field, a non-space character is always found.
    const auto first = out.find_first_not_of(' ');
    const auto last = out.find_last_not_of(' ');
    return out.substr(first, last - first + 1);
}

TFormatSettings formatSettingsFor(const QLocale& locale)
{
    TFormatSettings fs;
    if (locale.language() == QLocale::C) return fs;
    fs.Language = locale.bcp47Name().toStdString();
    fs.DecimalSeparator = separatorFrom(locale.decimalPoint(), fs.DecimalSeparator);
    fs.ThousandSeparator = separatorFrom(locale.groupSeparator(), fs.ThousandSeparator);
    fs.TimeSeparator = timeSeparatorOf(locale.timeFormat(QLocale::ShortFormat), fs.TimeSeparator);
    // A pattern with no usable field comes back empty and leaves the default in place.
    if (auto date = patternFromQt(locale.dateFormat(QLocale::ShortFormat)); !date.empty())
        fs.ShortDateFormat = std::move(date);
    if (auto time = patternFromQt(locale.timeFormat(QLocale::LongFormat)); !time.empty())
        fs.LongTimeFormat = std::move(time);
    return fs;
}

} // namespace qnlv::platform
