/*
 * Decides in which encoding the open catalogue's texts are read: the catalogue's mark, else the
 * value remembered under its path's key, else the user's Encoding setting. Only in that last case
 * may catalogueShown start a guess on a TBackgroundWork, whose answer shows TEncodingOffer.
 * Accepting the offer and choosing from the menu both end in choose, which sets the encoding and
 * writes it under the path's key; declining writes kOfferDeclined there, so that file is never
 * guessed again. catalogueClosed cancels the guess and disables the menu.
 */
#include "window/catalogueencoding.h"

#include <algorithm>
#include <utility>

#include <QActionGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "commands/copycommand.h"
#include "dialogs/prompter.h"
#include "platform/encodingsetting.h"
#include "util/inifile.h"

namespace qnlv {
namespace {

// What a guess reads at most; texts beyond it change nothing.
constexpr std::size_t kGuessBytes = std::size_t{1} << 20;

// True when any byte is 0x80 or above, that is when the text is not plain ASCII.
bool hasHighByte(std::string_view text)
{
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

QString fromView(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

QString encodingCaption(TTextEncoding encoding)
{
    return fromView(encoding.name()) + QStringLiteral(" (") + fromView(encoding.description()) +
           QLatin1Char(')');
}

std::string encodingSettingKey(const QString& absolutePath)
{
    // For example, the path "/a" has the bytes 2f and 61 and gets the key "2f61".
    return absolutePath.toUtf8().toHex().toStdString();
}

std::vector<std::string_view> guessTexts(std::span<const TMPEGAudio* const> items,
                                         std::stop_token stop)
{
    std::vector<std::string_view> texts;
    std::size_t bytes = 0;
    std::size_t looked = 0;
    for (const TMPEGAudio* item : items) {
        // The stop token is looked at only every 65536 entries, so a walk over a million entries
        // checks it 15 times.
        if (++looked % 65536 == 0 && stop.stop_requested()) break;
        const TMPEGAudioRecord& r = item->Record;
        for (const std::string_view text :
             {r.Title.view(), r.Artist.view(), r.Album.view(), r.Comment.view()}) {
            // Plain ASCII reads the same in every code page.
            if (!hasHighByte(text)) continue;
            texts.push_back(text);
            bytes += text.size();
        }
        // The limit is checked after a whole entry, so the texts may pass kGuessBytes by at most
        // that entry's four texts.
        if (bytes >= kGuessBytes) break;
    }
    return texts;
}

// --- The offer -----------------------------------------------------------------

TEncodingOffer::TEncodingOffer(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("pnlEncodingOffer"));
    setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::ToolTipBase);
    lblEncodingOffer = new QLabel(this);
    lblEncodingOffer->setObjectName(QStringLiteral("lblEncodingOffer"));
    lblEncodingOffer->setTextFormat(Qt::PlainText);
    lblEncodingOffer->setForegroundRole(QPalette::ToolTipText);
    btnEncodingAccept = new QPushButton(QStringLiteral("&Show it so"), this);
    btnEncodingAccept->setObjectName(QStringLiteral("btnEncodingAccept"));
    btnEncodingDecline = new QPushButton(QStringLiteral("No"), this);
    btnEncodingDecline->setObjectName(QStringLiteral("btnEncodingDecline"));
    // Enter in the window plays; only a click or the access key answers here.
    for (QPushButton* b : {btnEncodingAccept, btnEncodingDecline}) {
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::TabFocus);
    }
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->addWidget(lblEncodingOffer, 1);
    layout->addWidget(btnEncodingAccept);
    layout->addWidget(btnEncodingDecline);
    // The bar hides before either signal goes out, so a handler that calls offer again shows it
    // anew.
    connect(btnEncodingAccept, &QPushButton::clicked, this, [this] {
        hide();
        emit accepted(m_offered);
    });
    connect(btnEncodingDecline, &QPushButton::clicked, this, [this] {
        hide();
        emit declined();
    });
    hide();
}

void TEncodingOffer::offer(TTextEncoding encoding)
{
    // Kept so that accepting sends the encoding offered, whatever the current one has become
    // meanwhile.
    m_offered = encoding;
    lblEncodingOffer->setText(QStringLiteral("This catalogue looks like ") +
                              encodingCaption(encoding) + QStringLiteral(". Show it so?"));
    show();
}

// --- The menu ------------------------------------------------------------------

TEncodingMenu::TEncodingMenu(QWidget* parent)
    : QMenu(QStringLiteral("Text &encoding"), parent), m_group(new QActionGroup(this))
{
    setObjectName(QStringLiteral("pmEncoding"));
    m_group->setExclusive(true);
    for (const TTextEncoding encoding : TTextEncoding::all()) {
        QAction* a = addAction(encodingCaption(encoding));
        a->setObjectName(QStringLiteral("mbtnEncoding") + fromView(encoding.name()));
        a->setCheckable(true);
        a->setData(static_cast<int>(encoding.id()));
        m_group->addAction(a);
        connect(a, &QAction::triggered, this, [this, encoding] { emit chosen(encoding); });
    }
    // Checks whichever entry has the id of a default-made encoding; none is checked if no entry
    // has it.
    showCurrent({});
}

void TEncodingMenu::showCurrent(TTextEncoding encoding)
{
    if (QAction* a = entry(encoding)) a->setChecked(true);
}

QAction* TEncodingMenu::entry(TTextEncoding encoding) const
{
    for (QAction* a : m_group->actions())
        if (a->data().toInt() == static_cast<int>(encoding.id())) return a;
    return nullptr;
}

// --- The decision --------------------------------------------------------------

TCatalogueEncoding::TCatalogueEncoding(TPrompter& prompter, QWidget* window)
    : QObject(window), m_prompter(prompter), m_window(window), m_offer(new TEncodingOffer(window)),
      m_menu(new TEncodingMenu(window))
{
    m_menu->setEnabled(false);
    connect(m_menu, &TEncodingMenu::chosen, this, &TCatalogueEncoding::choose);
    connect(m_offer, &TEncodingOffer::accepted, this, &TCatalogueEncoding::choose);
    connect(m_offer, &TEncodingOffer::declined, this, &TCatalogueEncoding::decline);
}

void TCatalogueEncoding::readSettings(TBINIFile& settings)
{
    // Kept by pointer for catalogueRead and remember, so the settings object must outlive this one
    // or be replaced by a later call.
    m_settings = &settings;
    const TEncodingName user = platform::userEncoding(settings);
    m_user = user.encoding.value_or(TTextEncoding());
    m_settingProblem.clear();
    // The message is only kept here; catalogueShown shows it, and only for a catalogue that fell
    // back on the setting.
    if (!user.ok())
        m_settingProblem =
            QStringLiteral("The setting ") + QLatin1String(platform::kEncodingKey) +
            QStringLiteral(" in the [") + QLatin1String(platform::kEncodingSection) +
            QStringLiteral("] section of ") + pathText(settings.FileName()) +
            QStringLiteral(" names no encoding this program knows (") +
            QString::fromStdString(user.error) +
            QStringLiteral(").\r\nCatalogues without a mark of their own are shown in "
                           "Windows-1252.");
}

void TCatalogueEncoding::catalogueRead(const QString& path, const TDatafileHeader& header)
{
    m_path = path;
    m_offer->hide();
    m_menu->setEnabled(true);
    m_mayOffer = false;
    m_settingUsed = false;
    // A mark in the header's AppId wins over any remembered value and never leads to an offer.
    if (const std::optional<TTextEncoding> marked = markedEncoding(header.AppId)) {
        setCurrent(*marked);
        return;
    }
    const std::string remembered =
        m_settings ? m_settings->ReadString(kEncodingsSection, encodingSettingKey(path), "")
                   : std::string();
    // Empty and declined values are never parsed; they fall through to the setting below, as does
    // a value naming no known encoding.
    const TEncodingName chosen = remembered.empty() || remembered == kOfferDeclined
                                     ? TEncodingName{}
                                     : parseTextEncoding(remembered);
    if (chosen.ok()) {
        setCurrent(*chosen.encoding);
        return;
    }
    m_settingUsed = true;
    // A declined catalogue still falls back on the setting, but is never offered another encoding.
    m_mayOffer = remembered != kOfferDeclined;
    setCurrent(m_user);
}

void TCatalogueEncoding::catalogueShown(std::span<const TMPEGAudio* const> items)
{
    // std::exchange empties the message as it is shown, so it appears once until readSettings sets
    // it again.
    if (m_settingUsed && !m_settingProblem.isEmpty())
        m_prompter.message(m_window, std::exchange(m_settingProblem, {}), TMsgDlgType::mtWarning,
                           mbOK);
    // At most one guess per catalogueRead: m_mayOffer is cleared whatever follows.
    if (!std::exchange(m_mayOffer, false) || m_path.isEmpty()) return;
    // The work gets copies of the entry pointers, the current encoding and the path, never the
    // members, which the user-interface thread goes on changing; the entries pointed at must stay
    // until the guess is cancelled.
    m_guess.start([this, items = std::vector<const TMPEGAudio*>(items.begin(), items.end()),
                   current = m_current,
                   path = m_path](std::stop_token stop) -> TBackgroundWork::TAnswer {
        if (stop.stop_requested()) return {};
        // An answer that offers nothing still arrives: the guess has ended.
        const std::vector<std::string_view> texts = guessTexts(items, stop);
        if (texts.empty()) return [] {};
        const TEncodingGuess guess = guessEncoding(texts, current);
        if (!guess.clearlyBetter) return [] {};
        return [this, best = guess.best, current, path] {
            // The user may have chosen meanwhile.
            if (path == m_path && current == m_current) m_offer->offer(best);
        };
    });
}

void TCatalogueEncoding::catalogueClosed()
{
    // cancel waits for the guess thread, so no answer can show the offer for the closed catalogue
    // afterwards.
    m_guess.cancel();
    m_path.clear();
    m_mayOffer = false;
    m_offer->hide();
    m_menu->setEnabled(false);
}

void TCatalogueEncoding::choose(TTextEncoding encoding)
{
    if (m_path.isEmpty()) return;
    m_offer->hide();
    setCurrent(encoding);
    remember(std::string(encoding.name()));
}

void TCatalogueEncoding::decline()
{
    if (m_path.isEmpty()) return;
    remember(kOfferDeclined);
}

void TCatalogueEncoding::setCurrent(TTextEncoding encoding)
{
    // The menu's check is set even when nothing changes, so it matches m_current after every call;
    // changed goes out only on a real change.
    m_menu->showCurrent(encoding);
    if (encoding == m_current) return;
    m_current = encoding;
    emit changed(encoding);
}

void TCatalogueEncoding::remember(const std::string& value)
{
    if (!m_settings) return;
    try {
        m_settings->WriteString(kEncodingsSection, encodingSettingKey(m_path), value);
    } catch (const EIniFileError& error) {
        m_prompter.message(m_window, QString::fromStdString(error.what()), TMsgDlgType::mtError,
                           mbOK);
    }
}

} // namespace qnlv
