#pragma once

#include <QFrame>

#include "catalogue/datafile.h"
#include "util/textencoding.h"

class QLabel;

namespace qnlv {

struct TDatafileHeader;

// The panel above the list: the catalogue's title, entry count, kind and
// identifier on the left, its owner's address on the right.
class THeaderPanel : public QFrame {
public:
    explicit THeaderPanel(QWidget* parent);

    QLabel* lblTitle;
    QLabel* lblFilesCount;
    QLabel* lblFileType;
    QLabel* lblAppId;
    QLabel* lblName;
    QLabel* lblStreet;
    QLabel* lblZIP;
    QLabel* lblCity;
    QLabel* lblCountry;
    QLabel* lblPhoneNo;
    QLabel* lblFaxNo;
    QLabel* lblEmail;
    QLabel* lblWWWURL;

    void clear();
    // Shows what a datafile's header holds, its texts read in encoding.
    // Returns a catalogue's title and owner, for the documents made of it;
    // nothing for other kinds.
    TContactData showHeader(const TDatafileHeader& header, TTextEncoding encoding = {});
    void showFileCount(int count);
};

} // namespace qnlv
