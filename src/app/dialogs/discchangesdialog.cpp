/*
 * Builds the dialog that shows a disc's differences before the catalogue changes.
 * differencesSummary turns the counts into one line, and differencesText lists each new, gone and
 * changed path. The constructor puts both above a read-only view and three buttons. Each button
 * ends the modal run with its own TChoice value, so the caller reads the choice from the exec
 * result.
 */
#include "dialogs/discchangesdialog.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include "catalogue/discupdate.h"
#include "util/storedpath.h"

namespace qnlv {
namespace {

QString storedText(const std::string& path)
{
    return QString::fromStdString(storedPathText(path));
}

} // namespace

QString differencesSummary(const TDiscDifferences& d)
{
    // Counts are formatted in the user's locale, so 1234 may show as 1,234. The lambda widens each
    // size_t to qulonglong for QLocale::toString.
    const QLocale locale;
    const auto n = [&](std::size_t v) { return locale.toString(static_cast<qulonglong>(v)); };
    return QStringLiteral("%1 new, %2 gone, %3 changed, %4 unchanged")
        .arg(n(d.New.size()), n(d.Gone.size()), n(d.Changed.size()), n(d.Unchanged));
}

QString differencesText(const TDiscDifferences& d)
{
    QStringList lines;
    // One line per listed difference; unchanged files get only a count in the summary, never a
    // line.
    lines.reserve(static_cast<qsizetype>(d.New.size() + d.Gone.size() + d.Changed.size()));
    // The order is fixed: all new paths first, then gone ones, then changed ones, each group in
    // the order the differences hold it.
    for (const std::string& path : d.New) lines << QStringLiteral("+ ") + storedText(path);
    for (const std::string& path : d.Gone) lines << QStringLiteral("- ") + storedText(path);
    for (const TChangedEntry& changed : d.Changed) {
        QStringList what;
        // Each change name is read with its explicit length, since a string_view need not end in a
        // null.
        for (const std::string_view name : entryChangeNames(changed.Changes))
            what << QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
        // A change with two names becomes a line such as "* path (a, b)"; with no names the
        // parentheses stay empty.
        lines << QStringLiteral("* ") + storedText(changed.FileName) + QStringLiteral(" (") +
                     what.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    // Lines are joined by single newlines with none after the last, so no differences give an
    // empty text.
    return lines.join(QLatin1Char('\n'));
}

TfrmDiscChanges::TfrmDiscChanges(const QString& label, const TDiscDifferences& differences,
                                 QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmDiscChanges"));
    setWindowTitle(QStringLiteral("Update disc ") + label);
    lblSummary = new QLabel(this);
    lblSummary->setObjectName(QStringLiteral("lblSummary"));
    // Plain text keeps a label containing markup-like characters from being rendered as rich text.
    lblSummary->setTextFormat(Qt::PlainText);
    lblSummary->setWordWrap(true);
    lblSummary->setText(label + QStringLiteral(" now: ") + differencesSummary(differences) +
                        QLatin1Char('.'));
    memChanges = new QPlainTextEdit(this);
    memChanges->setObjectName(QStringLiteral("memChanges"));
    memChanges->setReadOnly(true);
    // No wrapping keeps one difference per visible line; long paths scroll sideways instead.
    memChanges->setLineWrapMode(QPlainTextEdit::NoWrap);
    memChanges->setAccessibleName(QStringLiteral("Differences"));
    memChanges->setPlainText(differencesText(differences));
    btnUpdate = new QPushButton(QStringLiteral("&Update"), this);
    btnUpdate->setObjectName(QStringLiteral("btnUpdate"));
    btnUpdate->setDefault(true);
    btnAddBeside = new QPushButton(QStringLiteral("Add &beside"), this);
    btnAddBeside->setObjectName(QStringLiteral("btnAddBeside"));
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // done() ends exec with the TChoice value. Escape goes through reject, whose result code 0
    // equals Cancelled.
    connect(btnUpdate, &QPushButton::clicked, this, [this] { done(Update); });
    connect(btnAddBeside, &QPushButton::clicked, this, [this] { done(AddBeside); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(Cancelled); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnUpdate);
    buttons->addWidget(btnAddBeside);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblSummary);
    // Stretch factor 1 gives the list all spare height when the dialog grows.
    layout->addWidget(memChanges, 1);
    layout->addLayout(buttons);
    resize(600, 400);
}

} // namespace qnlv
