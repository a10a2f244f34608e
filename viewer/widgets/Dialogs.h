// The viewer's small modal dialogs: About, the sequence description and "Go to # Frame".
#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>

class QLineEdit;
class QPlainTextEdit;

class CAboutDlg : public QDialog {
  public:
    explicit CAboutDlg(QWidget* parent = nullptr);
    static QString VersionText();  // "Version 8.4.0.0"
};

// Edits the description; text longer than 500 characters is refused and the dialog stays open.
class CDescriptionDlg : public QDialog {
  public:
    explicit CDescriptionDlg(QWidget* parent = nullptr);
    void SetDescription(const QString& text);
    QString Description() const { return description_; }
    void accept() override;

  private:
    QPlainTextEdit* edit_;
    QString description_;
};

// Asks for a frame number; text that is no unsigned integer is refused and the dialog stays open.
class FrameDlg : public QDialog {
  public:
    explicit FrameDlg(QWidget* parent = nullptr);
    void SetFrame(std::uint32_t frame);
    std::uint32_t Frame() const { return frame_; }
    void accept() override;

  private:
    QLineEdit* edit_;
    std::uint32_t frame_ = 0;
};
