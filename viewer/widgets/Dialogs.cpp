/*
 * Builds three dialogs that share one way of closing: the OK button calls accept(), which the two
 * editing dialogs override to check the text first. Good text is stored and the dialog closes; bad
 * text brings a warning and leaves it open. Their setters fill both the stored value and the edit
 * field, so after a cancel the getters still return what was set before.
 */
#include "viewer/widgets/Dialogs.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "viewer/core/Navigation.h"

namespace {

constexpr int kDescriptionMaxChars = 500;

// Connecting to QDialog::accept still reaches the overrides, because a call through a pointer to a
// virtual member is dispatched virtually. The dialog owns the button; the caller only has to place
// it in a layout.
QPushButton* AddOkButton(QDialog& dialog) {
    auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    return ok;
}

// The About picture: a strip of film frames, drawn.
QPixmap AboutPicture() {
    QPixmap picture(128, 100);
    picture.fill(QColor(30, 30, 40));
    QPainter p(&picture);
    p.setBrush(QColor(220, 220, 230));
    p.setPen(Qt::NoPen);
    // Holes start at x = 6, 22 and so on up to 118, so the eighth ends at 126, inside the
    // 128-pixel width. The three frames below start at 6, 46 and 86.
    for (int x = 6; x < 128; x += 16) {
        p.drawRect(x, 6, 8, 6);
        p.drawRect(x, 88, 8, 6);
    }
    const QColor tones[] = {QColor(200, 80, 60), QColor(80, 160, 90), QColor(70, 110, 200)};
    for (int k = 0; k < 3; ++k) {
        p.setBrush(tones[k]);
        p.drawRect(6 + 40 * k, 22, 34, 56);
    }
    return picture;
}

}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About"));
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Tarnel"), this), 0, 0);
    auto* version = new QLabel(VersionText(), this);
    version->setObjectName(QStringLiteral("version"));
    layout->addWidget(version, 1, 0);
    auto* picture = new QLabel(this);
    picture->setPixmap(AboutPicture());
    layout->addWidget(picture, 0, 1, 3, 1);
    layout->addWidget(AddOkButton(*this), 2, 0);
}

QString CAboutDlg::VersionText() {
    return QStringLiteral("Version ") + QStringLiteral("8.4.0.0");
}

CDescriptionDlg::CDescriptionDlg(QWidget* parent)
    : QDialog(parent), edit_(new QPlainTextEdit(this)) {
    setWindowTitle(QStringLiteral("Sequence Description"));
    edit_->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(edit_);
    layout->addWidget(AddOkButton(*this), 0, Qt::AlignRight);
}

// The length limit is not applied here: a longer text is shown in full and refused only when OK is
// pressed.
void CDescriptionDlg::SetDescription(const QString& text) {
    description_ = text;
    edit_->setPlainText(text);
}

void CDescriptionDlg::accept() {
    const QString text = edit_->toPlainText();
    // size() counts UTF-16 units, so a character outside the basic plane counts as two. Exactly
    // 500 units pass, 501 do not.
    if (text.size() > kDescriptionMaxChars) {
        QMessageBox::warning(
            this, windowTitle(),
            QStringLiteral("Please enter no more than %1 characters.").arg(kDescriptionMaxChars));
        return;
    }
    description_ = text;
    QDialog::accept();
}

FrameDlg::FrameDlg(QWidget* parent) : QDialog(parent), edit_(new QLineEdit(this)) {
    setWindowTitle(QStringLiteral("Go to # Frame"));
    auto* layout = new QGridLayout(this);
    layout->addWidget(edit_, 0, 0);
    layout->addWidget(AddOkButton(*this), 0, 1);
}

void FrameDlg::SetFrame(std::uint32_t frame) {
    frame_ = frame;
    edit_->setText(QString::number(frame));
}

void FrameDlg::accept() {
    // An empty result means the text was refused, and frame_ keeps its earlier value. Whether the
    // sequence has such a frame is not checked here, so the caller has to deal with the range.
    const auto number = viewer::ParseFrameNumber(edit_->text().toStdWString());
    if (!number) {
        QMessageBox::warning(this, windowTitle(),
                             QStringLiteral("Please enter an unsigned integer."));
        return;
    }
    frame_ = *number;
    QDialog::accept();
}
