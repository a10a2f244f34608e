#include "viewer/widgets/ChildView.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QSignalBlocker>
#include <cmath>
#include <cstdint>

#include "platform/ThreadPool.h"
#include "viewer/core/DebugPrint.h"
#include "viewer/widgets/Dialogs.h"
#include "viewer/widgets/EventMarkersDlg.h"
#include "viewer/widgets/SeqSliderCtrl.h"

namespace {

constexpr int kSliderPollMilliseconds = 100;
constexpr int kTimestampPixelHeight = 20;

// Copies `picture` into the image the painter draws straight into (a raster window's backing
// store, or an image the widget is rendered into), in row bands on the pixel pool where the
// toolkit's drawImage copies on one thread; the pixels become opaque, as drawImage makes them.
// False, with nothing copied, where the painter draws into anything else or through more than a
// shift by whole pixels: the caller then draws the picture.
bool CopyIntoPaintedImage(QPainter& painter, const QImage& picture) {
    QPaintEngine* engine = painter.paintEngine();
    QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
    if (device == nullptr || device->devType() != QInternal::Image) return false;
    auto& target = *static_cast<QImage*>(device);
    const QTransform transform = painter.deviceTransform();
    const bool opaqueFormat = target.format() == QImage::Format_RGB32 ||
                              target.format() == QImage::Format_ARGB32_Premultiplied;
    if (!opaqueFormat || target.devicePixelRatio() != 1.0 ||
        transform.type() > QTransform::TxTranslate ||
        transform.dx() != std::trunc(transform.dx()) ||
        transform.dy() != std::trunc(transform.dy())) {
        return false;
    }
    const QPoint shift(static_cast<int>(transform.dx()), static_cast<int>(transform.dy()));
    const QRect area = QRect(shift, picture.size()) & target.rect();
    if (area.isEmpty()) return true;
    uchar* const bits = target.bits();
    const qsizetype pitch = target.bytesPerLine();
    platform::ForEachRowBand(
        static_cast<std::size_t>(area.height()), static_cast<std::uint64_t>(area.width()),
        [&](std::size_t first, std::size_t end) {
            for (std::size_t i = first; i < end; ++i) {
                const int y = area.top() + static_cast<int>(i);
                const auto* from =
                    reinterpret_cast<const std::uint32_t*>(picture.constScanLine(y - shift.y())) +
                    (area.left() - shift.x());
                auto* to = reinterpret_cast<std::uint32_t*>(bits + y * pitch) + area.left();
                for (int x = 0; x < area.width(); ++x)
                    to[x] = from[x] | 0xFF000000u;
            }
            return true;
        });
    return true;
}

}  // namespace

CChildView::CChildView(QWidget* parent)
    : QWidget(parent), core_(std::make_unique<viewer::SequenceView>(*this)) {
    timestampFont_.setPixelSize(kTimestampPixelHeight);
    timestampFont_.setStyleStrategy(QFont::PreferAntialias);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(64, 64);
    connect(&sliderTimer_, &QTimer::timeout, this, [this] { MoveSliderToFrame(); });
    sliderTimer_.start(kSliderPollMilliseconds);
}

CChildView::~CChildView() {
    sliderTimer_.stop();
    delete markerDialog_.data();
    core_.reset();  // stops playback before the widget goes
}

bool CChildView::OpenWithDialog() {
    core_->StopPlayback();
    const QString path = QFileDialog::getOpenFileName(
        this, QStringLiteral("Open"), QString(), QStringLiteral("Tessal Sequence File (*.seq)"),
        nullptr, QFileDialog::DontUseNativeDialog);
    if (path.isEmpty()) return false;
    // The chosen folder becomes the current one, where the marker file is also looked for.
    QDir::setCurrent(QFileInfo(path).absolutePath());
    return OpenFile(path.toStdWString());
}

bool CChildView::OpenFile(const std::wstring& path) {
    if (!core_->OpenFile(path)) return false;
    AfterOpen();
    return true;
}

void CChildView::OpenDroppedFile(const std::wstring& path) {
    if (core_->OpenDroppedFile(path)) AfterOpen();
    update();
}

void CChildView::AfterOpen() {
    if (slider_) {
        const QSignalBlocker blocker(slider_);
        slider_->setRange(1, static_cast<int>(std::min<std::uint32_t>(
                                 std::max<std::uint32_t>(core_->GetFrameCount(), 1), INT32_MAX)));
        slider_->setValue(static_cast<int>(core_->GetCurrentFrame()));
        slider_->SetMarkers(core_->Markers());
    }
    update();
}

void CChildView::MoveSliderToFrame() {
    if (slider_ == nullptr || !core_->IsOpen() || slider_->isSliderDown()) return;
    const QSignalBlocker blocker(slider_);
    slider_->setValue(static_cast<int>(core_->GetCurrentFrame()));
}

void CChildView::AttachSlider(CSeqSliderCtrl* slider) {
    slider_ = slider;
    connect(slider_, &QSlider::actionTriggered, this, [this] {
        // The action's new position is applied after this signal; read it then.
        QTimer::singleShot(0, this, [this] { OnSliderScroll(); });
    });
}

void CChildView::OnSliderScroll() {
    if (slider_) core_->OnSliderScroll(slider_->value());
}

void CChildView::EditDescription() {
    CDescriptionDlg dialog(this);
    dialog.SetDescription(QString::fromStdWString(core_->GetDescriptionText()));
    if (dialog.exec() == QDialog::Accepted) {
        core_->SetDescriptionText(dialog.Description().toStdWString());
    }
}

void CChildView::SaveImageAs(viewer::SaveKind kind) {
    if (!core_->CanSaveImage()) return;
    const QString filter = kind == viewer::SaveKind::kJpeg ? QStringLiteral("JPEG (*.jpeg)")
                                                           : QStringLiteral("BMP (*.bmp)");
    const QString path =
        QFileDialog::getSaveFileName(this, QStringLiteral("Save As"), QString(), filter, nullptr,
                                     QFileDialog::DontConfirmOverwrite);
    if (!path.isEmpty()) core_->SaveImageAs(kind, path.toStdWString());
}

void CChildView::ToggleMarkerList() {
    if (markerDialog_) {
        delete markerDialog_.data();
        return;
    }
    auto* dialog = new CEventMarkersDlg(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->SetView(this);
    dialog->FillList();
    markerDialog_ = dialog;
    dialog->show();
}

CEventMarkersDlg* CChildView::MarkerDialog() const {
    return markerDialog_.data();
}

void CChildView::MarkersReloaded() {
    if (slider_) slider_->SetMarkers(core_->Markers());
    if (markerDialog_) markerDialog_->FillList();
}

void CChildView::RequestRepaint() {
    if (repaintPosted_.exchange(true)) return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            repaintPosted_ = false;
            update();
        },
        Qt::QueuedConnection);
}

void CChildView::PlaybackStateChanged() {
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (stateListener_) stateListener_();
        },
        Qt::QueuedConnection);
}

std::wstring CChildView::StatusLine() {
    return core_->StatusLine(mouse_, {width(), height()});
}

void CChildView::paintEvent(QPaintEvent*) {
    const std::wstring title = core_->Title();
    if (!title.empty()) window()->setWindowTitle(QString::fromStdWString(title));
    try {
        if (surface_.Width() != width() || surface_.Height() != height()) {
            if (!surface_.Create(width(), height())) return;
        }
        core_->Compose(surface_);
        QImage picture(surface_.Row(0), surface_.Width(), surface_.Height(),
                       static_cast<qsizetype>(surface_.Pitch()), QImage::Format_RGB32);
        const std::wstring text = core_->TimestampText();
        if (!text.empty()) {
            QPainter painter(&picture);
            painter.setFont(timestampFont_);
            painter.setPen(Qt::white);
            painter.setBackground(Qt::black);
            painter.setBackgroundMode(Qt::OpaqueMode);
            painter.drawText(picture.rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                             QString::fromStdWString(text));
        }
        QPainter painter(this);
        if (!CopyIntoPaintedImage(painter, picture)) painter.drawImage(0, 0, picture);
    } catch (...) {
        viewer::DebugPrint(L"Painting problem occured");
    }
}

void CChildView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    mouse_.x = at.x();
    mouse_.y = at.y();
    if (at.x() >= 0 && at.y() >= 0 && at.x() < surface_.Width() && at.y() < surface_.Height()) {
        const std::uint32_t pixel = surface_.Pixel(at.x(), at.y());
        mouse_.red = static_cast<std::int32_t>(pixel >> 16 & 0xFF);
        mouse_.green = static_cast<std::int32_t>(pixel >> 8 & 0xFF);
        mouse_.blue = static_cast<std::int32_t>(pixel & 0xFF);
    }
}
