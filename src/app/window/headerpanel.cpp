/*
 * Builds and fills the panel that shows a datafile header: a four-row grid of captions and values
 * on the left, and an address block on the right. Both parts are made of labels from
 * widgets/valuelabel.h. showHeader sets only the labels the header has data for and leaves the
 * others as they were, so clear is what empties them; the file count is set on its own through
 * showFileCount. Every text taken from the file is decoded with fromRecord in the given encoding
 * and then passed through controlsAsSpaces, so control characters show as spaces.
 */
#include "window/headerpanel.h"

#include <algorithm>
#include <utility>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>

#include "catalogue/audiolist.h"
#include "widgets/valuelabel.h"
#include "window/listmodel.h"

namespace qnlv {
namespace {

// The identifier starts with the length of its proper text.
QString appIdText(const std::string& appId, TTextEncoding encoding)
{
    // An empty identifier has no length byte, and gives an empty text.
    if (appId.empty()) return {};
    // The first byte is read unsigned, so the length runs from 0 to 255. substr clamps it to what
    // follows, so a length past the end takes the rest. Worked example: a first byte of 3 before
    // "ABCDE" gives "ABC".
    const std::size_t n = static_cast<unsigned char>(appId[0]);
    return controlsAsSpaces(fromRecord(encoding, std::string_view(appId).substr(1, n)));
}

} // namespace

THeaderPanel::THeaderPanel(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("pnlHeader"));
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // Four lines of text, however large the user's font.
    setFixedHeight(std::max(81, 4 * fontMetrics().lineSpacing() + 13));

    lblTitle = valueLabel(this, "lblTitle", "Title:", true);
    lblFilesCount = valueLabel(this, "lblFilesCount", "File count:");
    lblFileType = valueLabel(this, "lblFileType", "Type:");
    lblAppId = valueLabel(this, "lblAppId", "AppID:");
    lblName = valueLabel(this, "lblName", "Name");
    lblStreet = valueLabel(this, "lblStreet", "Address");
    lblZIP = valueLabel(this, "lblZIP", "ZIP");
    lblCity = valueLabel(this, "lblCity", "City");
    lblCountry = valueLabel(this, "lblCountry", "Country");
    lblPhoneNo = valueLabel(this, "lblPhoneNo", "Phone:");
    lblFaxNo = valueLabel(this, "lblFaxNo", "Fax:");
    lblEmail = valueLabel(this, "lblEmail", "E-mail");
    lblWWWURL = valueLabel(this, "lblWWWURL", "Web site");

    auto* left = new QGridLayout;
    left->setVerticalSpacing(0);
    left->setHorizontalSpacing(6);
    // The captions sit in column 0 as separate caption labels, and the value labels sit in column
    // 1.
    const std::pair<const char*, QLabel*> leftRows[] = {{"Title:", lblTitle},
                                                        {"File count:", lblFilesCount},
                                                        {"Type:", lblFileType},
                                                        {"AppID:", lblAppId}};
    // The loop bound matches the four entries of leftRows.
    for (int row = 0; row < 4; ++row) {
        left->addWidget(captionLabel(this, leftRows[row].first), row, 0);
        left->addWidget(leftRows[row].second, row, 1);
    }

    // Only the value column stretches, so the captions keep their natural width.
    left->setColumnStretch(1, 1);

    auto* contact = new QWidget(this);
    contact->setObjectName(QStringLiteral("pnlContact"));
    // The design's width at least; a wider window gives both halves room.
    contact->setMinimumWidth(449);
    auto* right = new QGridLayout(contact);
    right->setContentsMargins(0, 0, 0, 0);
    right->setVerticalSpacing(0);
    right->setHorizontalSpacing(6);
    auto* zipCity = new QHBoxLayout;
    zipCity->setSpacing(6);
    // The ZIP keeps its preferred width, while the city, with a stretch of 1, takes the rest of
    // the row.
    lblZIP->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    zipCity->addWidget(lblZIP);
    zipCity->addWidget(lblCity, 1);
    right->addWidget(lblName, 0, 0);
    right->addWidget(lblStreet, 1, 0);
    right->addLayout(zipCity, 2, 0);
    right->addWidget(lblCountry, 3, 0);
    right->addWidget(captionLabel(contact, "Phone:"), 0, 1);
    right->addWidget(lblPhoneNo, 0, 2);
    right->addWidget(captionLabel(contact, "Fax:"), 1, 1);
    right->addWidget(lblFaxNo, 1, 2);
    // E-mail and web site have no caption in front of them, so each spans columns 1 and 2.
    right->addWidget(lblEmail, 2, 1, 1, 2);
    right->addWidget(lblWWWURL, 3, 1, 1, 2);
    // Columns 0 and 2 share any extra width, while the caption column does not grow.
    right->setColumnStretch(0, 1);
    right->setColumnStretch(2, 1);

    auto* header = new QHBoxLayout(this);
    header->setContentsMargins(6, 2, 6, 2);
    // Equal stretch splits the width between the two halves, but the contact half is never
    // narrower than its minimum.
    header->addLayout(left, 1);
    header->addWidget(contact, 1);
}

void THeaderPanel::clear()
{
    // Covers all thirteen value labels; the caption labels keep their text.
    for (QLabel* l : {lblTitle, lblFilesCount, lblFileType, lblAppId, lblName, lblCity, lblZIP,
                      lblCountry, lblStreet, lblPhoneNo, lblFaxNo, lblEmail, lblWWWURL})
        l->clear();
}

TContactData THeaderPanel::showHeader(const TDatafileHeader& header, TTextEncoding encoding)
{
    // This stays default unless the header is a catalogue with data, so order forms and all other
    // kinds return an empty contact.
    TContactData owner;
    if (header.HeaderKind)
        lblFileType->setText(QString::fromLatin1(headerKindName(*header.HeaderKind)));
    if (header.AppId) lblAppId->setText(appIdText(*header.AppId, encoding));
    // Only catalogue and order-form headers that carry data touch the address labels; otherwise
    // those labels keep what they held before this call.
    if (header.HeaderKind && header.HeaderData &&
        (*header.HeaderKind == hkCatalogue || *header.HeaderKind == hkOrderForm)) {
        const bool catalogue = *header.HeaderKind == hkCatalogue;
        // The two kinds lay out their data differently, so each has its own parser, and both yield
        // a TContactData.
        const TContactData d = catalogue ? parseOwnerBlock(*header.HeaderData)
                                         : parseOrderFormBlock(*header.HeaderData);
        if (catalogue) owner = d;
        lblTitle->setText(catalogue ? controlsAsSpaces(fromRecord(encoding, d.Title))
                                    : QStringLiteral("Order form"));
        const std::pair<QLabel*, const std::string*> fields[] = {
            {lblName, &d.Name},       {lblCity, &d.City},      {lblZIP, &d.ZIP},
            {lblCountry, &d.Country}, {lblStreet, &d.Address}, {lblPhoneNo, &d.Phone},
            {lblFaxNo, &d.Fax},       {lblEmail, &d.EMail}};
        // Each field goes through the same decoding and the same replacement of control
        // characters.
        for (const auto& [label, text] : fields)
            label->setText(controlsAsSpaces(fromRecord(encoding, *text)));
        // An order form shows no web site, and the label is emptied rather than left holding an
        // earlier value.
        lblWWWURL->setText(catalogue ? controlsAsSpaces(fromRecord(encoding, d.WEB)) : QString());
    }
    return owner;
}

void THeaderPanel::showFileCount(int count)
{
    // Plain digits without locale grouping, unlike the count in the filter bar.
    lblFilesCount->setText(QString::number(count));
}

} // namespace qnlv
