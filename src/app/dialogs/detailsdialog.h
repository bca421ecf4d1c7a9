#pragma once

#include <QDialog>

#include "util/textencoding.h"

class QLabel;
class QPushButton;

namespace qnlv {

class TMPEGAudio;

// Everything the catalogue knows about one entry. Enter closes it through
// its only button; Escape does nothing.
class TfrmDetails : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDesignWidth = 300;
    static constexpr int kDesignHeight = 363;

    // encoding: what the catalogue's texts are written in.
    explicit TfrmDetails(const TMPEGAudio& entry, QWidget* parent = nullptr,
                         TTextEncoding encoding = {});

    QLabel* lblTitle;
    QLabel* lblArtist;
    QLabel* lblAlbum;
    QLabel* lblYear;
    QLabel* lblGenre;
    QLabel* lblComment;
    QLabel* lblTrack;
    QLabel* lblDuration;
    QLabel* lblVersion;
    QLabel* lblLength;
    QLabel* lblLayer;
    QLabel* lblMode;
    QLabel* lblSampleRate;
    QLabel* lblBitRate;
    QLabel* lblBPM;
    QLabel* lblCopyrighted;
    QLabel* lblOriginal;
    QLabel* lblErrorProtection;
    QLabel* lblCRC;
    QLabel* lblSelection;
    QLabel* lblModified;
    QLabel* lblVolumeLabel;
    QPushButton* btnOK;

    void btnOKClick();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void fill(const TMPEGAudio& entry, TTextEncoding encoding);
};

} // namespace qnlv
