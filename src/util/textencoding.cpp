/*
 * Converts catalogue text between the supported Windows code pages and UTF-8, and measures it in
 * characters. A table indexed by TEncodingId gives each encoding its name, code page and iconv
 * name. Single-byte pages are read through a 256-entry byte table that is built once through
 * iconv. Multi-byte and combining pages, and every conversion from UTF-8 into a code page, go
 * through iconv descriptors lent from pools kept per encoding and direction. Bytes that cannot be
 * converted are replaced and counted in a TConverted, and C1 controls standing for holes in a
 * single-byte page are turned back into their bytes on the way out.
 */
#include "textencoding.h"

#include "textcodec.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <memory>
#include <mutex>
#include <vector>

namespace qnlv {
namespace {

// One row per encoding: iconvName is what iconv_open receives, and codePage is what
// parseTextEncoding matches a typed name against.
struct TInfo {
    TEncodingId id;
    std::string_view name;
    std::string_view description;
    int codePage;
    const char* iconvName;
};

// info() indexes this array by the numeric value of TEncodingId, so row i must hold the id whose
// value is i. isSingleByte also relies on the single-byte pages coming first, up to Windows-874.
constexpr std::array<TInfo, 15> kInfo = {{
    {TEncodingId::Windows1250, "Windows-1250", "Central European", 1250, "CP1250"},
    {TEncodingId::Windows1251, "Windows-1251", "Cyrillic", 1251, "CP1251"},
    {TEncodingId::Windows1252, "Windows-1252", "Western European", 1252, "CP1252"},
    {TEncodingId::Windows1253, "Windows-1253", "Greek", 1253, "CP1253"},
    {TEncodingId::Windows1254, "Windows-1254", "Turkish", 1254, "CP1254"},
    {TEncodingId::Windows1255, "Windows-1255", "Hebrew", 1255, "CP1255"},
    {TEncodingId::Windows1256, "Windows-1256", "Arabic", 1256, "CP1256"},
    {TEncodingId::Windows1257, "Windows-1257", "Baltic", 1257, "CP1257"},
    {TEncodingId::Windows1258, "Windows-1258", "Vietnamese", 1258, "CP1258"},
    {TEncodingId::Windows874, "Windows-874", "Thai", 874, "CP874"},
    {TEncodingId::Windows932, "Windows-932", "Japanese", 932, "CP932"},
    {TEncodingId::Windows936, "Windows-936", "Simplified Chinese", 936, "CP936"},
    {TEncodingId::Windows949, "Windows-949", "Korean", 949, "CP949"},
    {TEncodingId::Windows950, "Windows-950", "Traditional Chinese", 950, "CP950"},
    {TEncodingId::Utf8, "UTF-8", "Unicode", 65001, "UTF-8"},
}};

constexpr std::size_t kCount = kInfo.size();

// Built at compile time in table order, so all() lists the encodings in kInfo's order, single-byte
// pages first.
constexpr std::array<TTextEncoding, kCount> makeAll()
{
    std::array<TTextEncoding, kCount> all{};
    for (std::size_t i = 0; i < kCount; ++i) all[i] = TTextEncoding(kInfo[i].id);
    return all;
}
constexpr std::array<TTextEncoding, kCount> kAll = makeAll();

// There is no bounds check: the id's numeric value is the row index, which is valid only while the
// enum and kInfo stay in step.
const TInfo& info(TTextEncoding e)
{
    return kInfo[static_cast<std::size_t>(e.id())];
}

// Written out for a byte that no character stands for, and also used as the marker in a byte table
// for such a byte.
constexpr char32_t kUndefined = 0xFFFD;

// An iconv descriptor carries shift state and is not safe to share, so each
// encoding and direction keeps the descriptors it has opened and lends one
// to each conversion in turn. A single thread opens one and reuses it; worker
// threads converting at once each get their own instead of waiting.
class TIconvPool {
public:
    // The pointers are stored as given; pool() passes literals and kInfo's names, which outlive
    // every pool.
    TIconvPool(const char* to, const char* from) : m_to(to), m_from(from) {}

    // Hands its descriptor back to the pool when destroyed, so a conversion that returns early or
    // throws still returns it. Copying is deleted so that a descriptor is never given back twice;
    // lend() returns a prvalue, which needs no copy or move.
    class TLease {
    public:
        TLease(TIconvPool& pool, iconv_t cd) : m_pool(pool), m_cd(cd) {}
        TLease(const TLease&) = delete;
        TLease& operator=(const TLease&) = delete;
        ~TLease() { m_pool.giveBack(m_cd); }
        iconv_t get() const { return m_cd; }

    private:
        TIconvPool& m_pool;
        iconv_t m_cd;
    };

    // Takes an idle descriptor under the lock, and only when none is idle opens a new one outside
    // the lock, so concurrent conversions never wait on each other's iconv_open. The pool grows to
    // the largest number of conversions that have run at once and never shrinks.
    TLease lend()
    {
        {
            const std::lock_guard lock(m_mutex);
            if (!m_idle.empty()) {
                iconv_t cd = m_idle.back();
                m_idle.pop_back();
                return TLease(*this, cd);
            }
        }
        // Every name here is one glibc ships; a failure means a broken
        // installation, which no caller could work around.
        iconv_t cd = iconv_open(m_to, m_from);
        // iconv_open reports failure with (iconv_t)-1, not null.
        if (cd == reinterpret_cast<iconv_t>(-1)) std::abort();
        return TLease(*this, cd);
    }

private:
    void giveBack(iconv_t cd)
    {
        // Resets the descriptor's shift state before it can be reused, so the next conversion does
        // not start in a state left behind by the last one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        const std::lock_guard lock(m_mutex);
        m_idle.push_back(cd);
    }

    const char* m_to;
    const char* m_from;
    std::mutex m_mutex;
    std::vector<iconv_t> m_idle;
};

// The pools live until the process ends: a worker may still convert while
// static objects are being destroyed.
TIconvPool& pool(TTextEncoding e, bool toUtf8)
{
    // Allocated once, thread-safely as a function-local static, and never deleted. There are two
    // pools per kInfo row: the even index converts to UTF-8 and the odd index from it. For
    // example, Windows-1251, with id 1, gets pools 2 and 3.
    static auto* const pools = [] {
        auto* p = new std::vector<std::unique_ptr<TIconvPool>>();
        for (const TInfo& i : kInfo) {
            p->push_back(std::make_unique<TIconvPool>("UTF-8", i.iconvName));
            p->push_back(std::make_unique<TIconvPool>(i.iconvName, "UTF-8"));
        }
        return p;
    }();
    return *(*pools)[static_cast<std::size_t>(e.id()) * 2 + (toUtf8 ? 0 : 1)];
}

using TByteTable = std::array<char32_t, 256>;

// A single-byte page read byte by byte through iconv once; after that a
// lookup is all reading needs.
TByteTable makeByteTable(TTextEncoding e)
{
    TByteTable table{};
    iconv_t cd = iconv_open("UTF-8", info(e).iconvName);
    if (cd == reinterpret_cast<iconv_t>(-1)) std::abort();
    for (int b = 0; b < 256; ++b) {
        char in = static_cast<char>(b);
        char out[16];
        char* inp = &in;
        std::size_t inLeft = 1;
        char* outp = out;
        std::size_t outLeft = sizeof out;
        // Each byte is converted on its own, with the state reset first and flushed after, so
        // anything iconv held back is still written out for that byte alone.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        const bool ok =
            iconv(cd, &inp, &inLeft, &outp, &outLeft) != static_cast<std::size_t>(-1) &&
            iconv(cd, nullptr, nullptr, &outp, &outLeft) != static_cast<std::size_t>(-1);
        std::size_t n = 0;
        const std::string_view utf8(out, static_cast<std::size_t>(outp - out));
        const char32_t cp = ok && !utf8.empty() ? decodeUtf8At(utf8, 0, n) : 0;
        // A byte maps to a code point only when iconv produced exactly one whole UTF-8 character.
        // Otherwise a byte in 0x80..0x9F becomes the C1 control of its own value (a rejected 0x90
        // reads as U+0090), and any other byte becomes kUndefined.
        if (n != 0 && n == utf8.size())
            table[static_cast<std::size_t>(b)] = cp;
        else if (b >= 0x80 && b < 0xA0)
            table[static_cast<std::size_t>(b)] = static_cast<char32_t>(b);
        else
            table[static_cast<std::size_t>(b)] = kUndefined;
    }
    iconv_close(cd);
    return table;
}

const TByteTable& byteTable(TTextEncoding e)
{
    // Each table is built the first time its encoding is asked for. call_once makes threads that
    // ask at the same moment wait for a single build, and later lookups only read.
    static std::array<std::once_flag, kCount> once;
    static std::array<TByteTable, kCount> tables;
    const auto i = static_cast<std::size_t>(e.id());
    std::call_once(once[i], [&] { tables[i] = makeByteTable(e); });
    return tables[i];
}

void noteLost(TConverted& r, std::size_t at)
{
    // The post-increment tests the old count, so only the first loss sets firstLost: with losses
    // at offsets 3 and 7, lost ends at 2 and firstLost at 3.
    if (r.lost++ == 0) r.firstLost = at;
}

// Runs iconv over in, calling onError(offset) at each place it stops on a
// sequence it cannot convert; onError appends its stand-in to out and says
// how many input bytes to step over.
template <typename OnError>
void convertWith(iconv_t cd, std::string_view in, std::string& out, OnError onError)
{
    std::size_t done = 0;
    // run converts what is left, growing out by four bytes per input byte plus 16 and looping on
    // E2BIG until the output fits. Pointers into out are recomputed each round because resize may
    // move the buffer. errno is read straight after iconv because resize may change it. The lambda
    // returns 0 when all input was taken, otherwise the iconv error.
    auto run = [&](char** inp, std::size_t* inLeft) {
        for (;;) {
            const std::size_t used = out.size();
            out.resize(used + (inLeft ? *inLeft : 0) * 4 + 16);
            char* outp = out.data() + used;
            std::size_t outLeft = out.size() - used;
            const std::size_t r = iconv(cd, inp, inLeft, &outp, &outLeft);
            const int err = errno;
            out.resize(static_cast<std::size_t>(outp - out.data()));
            if (r != static_cast<std::size_t>(-1)) return 0;
            if (err != E2BIG) return err;
        }
    };
    while (done < in.size()) {
        char* inp = const_cast<char*>(in.data() + done);
        std::size_t inLeft = in.size() - done;
        const int err = run(&inp, &inLeft);
        // iconv has moved inLeft past what it converted, so done becomes the offset of the byte it
        // stopped on. For "a", 0xFF, "b" with 0xFF rejected, the first run stops at 1, onError(1)
        // steps to 2, and the second run finishes.
        done = in.size() - inLeft;
        if (err == 0) break;
        done += onError(done);
    }
    // Null input asks iconv to flush: it writes any output it held back and returns to the initial
    // shift state.
    run(nullptr, nullptr);
}

} // namespace

std::string_view TTextEncoding::name() const
{
    return info(*this).name;
}

std::string_view TTextEncoding::description() const
{
    return info(*this).description;
}

int TTextEncoding::codePage() const
{
    return info(*this).codePage;
}

bool TTextEncoding::isSingleByte() const
{
    // Relies on the enum order: every id up to Windows-874 is a single-byte page, and every id
    // after it is multi-byte or UTF-8.
    return m_id <= TEncodingId::Windows874;
}

std::span<const TTextEncoding> TTextEncoding::all()
{
    return kAll;
}

TEncodingName parseTextEncoding(std::string_view name)
{
    // Lower-cases ASCII letters and drops spaces, so "Windows 1251" and "WINDOWS1251" both become
    // "windows1251".
    std::string key;
    for (const char c : name)
        if (c != ' ') key += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    struct TAlias {
        std::string_view alias;
        int codePage;
    };
    static constexpr TAlias kAliases[] = {
        {"utf-8", 65001}, {"utf8", 65001},      {"shift_jis", 932}, {"shift-jis", 932},
        {"sjis", 932},    {"windows-31j", 932}, {"gbk", 936},       {"gb2312", 936},
        {"big5", 950},    {"uhc", 949},         {"euc-kr", 949},
    };
    int codePage = -1;
    for (const TAlias& a : kAliases)
        if (key == a.alias) codePage = a.codePage;
    if (codePage < 0) {
        std::string_view digits = key;
        // Only the first matching prefix is removed, and "windows-" and "cp-" are tried before
        // their shorter forms, so "windows-1251" leaves "1251" rather than "-1251". For example,
        // "cp932" gives 932, "ms936" gives 936, and "65001" alone finds UTF-8.
        for (const std::string_view prefix : {"windows-", "windows", "cp-", "cp", "ms"})
            if (digits.starts_with(prefix)) {
                digits.remove_prefix(prefix.size());
                break;
            }
        int value = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // The digits must be non-empty and fully consumed, so "cp1251x" fails here. A number that
        // parses but that no row holds, such as 437, ends in the error below.
        if (ec == std::errc() && end == digits.data() + digits.size() && !digits.empty())
            codePage = value;
    }
    for (const TInfo& i : kInfo)
        if (i.codePage == codePage) return {TTextEncoding(i.id), {}};
    return {std::nullopt, "unknown encoding '" + std::string(name) +
                              "'; known are Windows-1250 to Windows-1258, Windows-874, "
                              "Windows-932, Windows-936, Windows-949, Windows-950 and UTF-8"};
}

TConverted toUtf8(TTextEncoding encoding, std::string_view bytes)
{
    TConverted r;
    // Reserves half as much again, for bytes that turn into two- or three-byte UTF-8.
    r.text.reserve(bytes.size() + bytes.size() / 2);
    // Vietnamese and Hebrew pages spell many letters as a base and a
    // combining mark; iconv joins them into the letters Unicode has, which
    // is what searching and comparing with typed text expect.
    const bool combines =
        encoding.id() == TEncodingId::Windows1258 || encoding.id() == TEncodingId::Windows1255;
    // The fast path copies ASCII bytes as they are and sends every other byte through the page's
    // table. A byte the table marks kUndefined is counted as lost; a hole mapped to a C1 control
    // is not.
    if (encoding.isSingleByte() && !combines) {
        const TByteTable& t = byteTable(encoding);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const auto b = static_cast<unsigned char>(bytes[i]);
            if (b < 0x80) {
                r.text += bytes[i];
                continue;
            }
            if (t[b] == kUndefined) noteLost(r, i);
            appendUtf8(r.text, t[b]);
        }
        return r;
    }
    if (encoding.id() == TEncodingId::Utf8) {
        // Valid characters are copied whole. Each byte that starts no valid character becomes one
        // U+FFFD and is counted, and the scan moves on by one byte.
        for (std::size_t i = 0; i < bytes.size();) {
            std::size_t n;
            decodeUtf8At(bytes, i, n);
            if (n == 0) {
                noteLost(r, i);
                appendUtf8(r.text, kUndefined);
                ++i;
            } else {
                r.text.append(bytes.substr(i, n));
                i += n;
            }
        }
        return r;
    }
    // Multi-byte pages and the two combining pages use iconv. When iconv rejects a byte of a
    // combining page, the table decides: a byte it maps, such as a hole read as a C1 control, is
    // written as that character and not counted. Any other rejected byte becomes U+FFFD and is
    // counted, one byte at a time.
    const TByteTable* table = combines ? &byteTable(encoding) : nullptr;
    const auto lease = pool(encoding, true).lend();
    convertWith(lease.get(), bytes, r.text, [&](std::size_t at) {
        const auto b = static_cast<unsigned char>(bytes[at]);
        if (table && (*table)[b] != kUndefined) {
            appendUtf8(r.text, (*table)[b]);
            return std::size_t{1};
        }
        noteLost(r, at);
        appendUtf8(r.text, kUndefined);
        return std::size_t{1};
    });
    return r;
}

void appendAsUtf8(TTextEncoding encoding, std::string& out, std::string_view bytes)
{
    // The default-constructed encoding is Windows-1252, which has its own converter.
    if (encoding == TTextEncoding()) {
        appendCp1252AsUtf8(out, bytes);
        return;
    }
    // Text with no byte from 0x80 up is appended without conversion; any other text is converted
    // by toUtf8, and its loss count is dropped.
    bool ascii = true;
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii)
        out.append(bytes);
    else
        out += toUtf8(encoding, bytes).text;
}

TConverted fromUtf8(TTextEncoding encoding, std::string_view utf8)
{
    TConverted r;
    r.text.reserve(utf8.size());
    // Writing UTF-8 only checks it: valid characters pass through, and each invalid byte becomes
    // one "?", counted at its offset.
    if (encoding.id() == TEncodingId::Utf8) {
        for (std::size_t i = 0; i < utf8.size();) {
            std::size_t n;
            decodeUtf8At(utf8, i, n);
            if (n == 0) {
                noteLost(r, i);
                r.text += '?';
                ++i;
            } else {
                r.text.append(utf8.substr(i, n));
                i += n;
            }
        }
        return r;
    }
    // Only single-byte pages get a table here; for multi-byte pages, every rejected character
    // becomes "?".
    const TByteTable* table = encoding.isSingleByte() ? &byteTable(encoding) : nullptr;
    const auto lease = pool(encoding, false).lend();
    convertWith(lease.get(), utf8, r.text, [&](std::size_t at) {
        std::size_t n;
        const char32_t cp = decodeUtf8At(utf8, at, n);
        // A C1 control that stands for a hole in the page goes back to its
        // byte, so what was read is written unchanged.
        if (n != 0 && table && cp >= 0x80 && cp < 0xA0 && (*table)[cp] == cp) {
            r.text += static_cast<char>(cp);
            return n;
        }
        // A character the page cannot hold becomes one "?" however many bytes it took, and the
        // scan skips all of them; a malformed byte, where n is 0, skips just one. For example, a
        // three-byte character at offset 5 gives lost 1 and firstLost 5.
        noteLost(r, at);
        r.text += '?';
        return n == 0 ? std::size_t{1} : n;
    });
    return r;
}

namespace {

// The length of the character at text[i] in a multi-byte encoding.
std::size_t characterAt(TTextEncoding encoding, std::string_view text, std::size_t i)
{
    // Requires i < text.size(). It is only reached for multi-byte pages and UTF-8, because its
    // callers handle single-byte pages first.
    const auto b = static_cast<unsigned char>(text[i]);
    if (encoding.id() == TEncodingId::Utf8) {
        std::size_t n = 0;
        decodeUtf8At(text, i, n);
        return n == 0 ? 1 : n;
    }
    // A lead byte starts a two-byte character: 0x81..0x9F or 0xE0..0xFC in Windows-932, and
    // 0x81..0xFE in the other multi-byte pages. A lead byte that is the last byte of the text
    // counts alone.
    const bool lead = encoding.id() == TEncodingId::Windows932
                          ? (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)
                          : b >= 0x81 && b <= 0xFE;
    return lead && i + 1 < text.size() ? 2 : 1;
}

} // namespace

std::size_t characterCount(TTextEncoding encoding, std::string_view text)
{
    if (encoding.isSingleByte()) return text.size();
    std::size_t count = 0;
    // Each step moves at least one byte, so the loop ends. In Windows-936, "A" followed by C4 E3
    // counts as 2.
    for (std::size_t i = 0; i < text.size(); i += characterAt(encoding, text, i)) ++count;
    return count;
}

std::size_t bytesOfCharacters(TTextEncoding encoding, std::string_view text, std::size_t count)
{
    if (encoding.isSingleByte()) return std::min(count, text.size());
    std::size_t i = 0;
    // Stops at the end of the text when it holds fewer than count characters. For Windows-932 "A",
    // 82 A0, "B" and a count of 2, the result is 3.
    for (; i < text.size() && count > 0; --count) i += characterAt(encoding, text, i);
    return i;
}

std::size_t fitToCapacity(TTextEncoding encoding, std::string_view text, std::size_t capacity)
{
    if (text.size() <= capacity) return text.size();
    if (encoding.isSingleByte()) return capacity;
    if (encoding.id() == TEncodingId::Utf8) {
        // text.size() > capacity here, so text[capacity] exists and is the first byte that would
        // be cut off. Stepping back over at most three continuation bytes reaches the lead byte of
        // its character, and the cut goes before that. For "a", C3 A9 and capacity 2, the result
        // is 1. When no lead byte is reached, the cut stays at capacity.
        std::size_t n = capacity;
        for (int k = 0; k < 3 && n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80; ++k)
            --n;
        return (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80 ? capacity : n;
    }
    // A trail byte of these code pages may look like ASCII, so the boundaries
    // are found from the start.
    const bool japanese = encoding.id() == TEncodingId::Windows932;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        const bool lead = japanese ? (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)
                                   : b >= 0x81 && b <= 0xFE;
        const std::size_t len = lead && i + 1 < text.size() ? 2 : 1;
        // A two-byte character that would straddle capacity is left out whole: in Windows-936,
        // "A", C4 E3 with capacity 2 gives 1.
        if (i + len > capacity) break;
        i += len;
    }
    return i;
}

} // namespace qnlv
