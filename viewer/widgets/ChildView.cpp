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
#include <optional>

#include "platform/ThreadPool.h"
#include "viewer/core/DebugPrint.h"
#include "viewer/widgets/Dialogs.h"
#include "viewer/widgets/EventMarkersDlg.h"
#include "viewer/widgets/SeqSliderCtrl.h"

namespace {

constexpr int kSliderPollMilliseconds = 100;
constexpr int kTimestampPixelHeight = 20;

// `count` pixels made opaque. A function of its own, so that its loop is vectorised: in the
// caller's lambda the stores might alias what it refers to, which is then read on every pixel.
void CopyOpaque(const std::uint32_t* __restrict from, std::uint32_t* __restrict to, int count) {
    for (int x = 0; x < count; ++x)
        to[x] = from[x] | 0xFF000000u;
}

// The image a painter draws straight into (a raster window's backing store, or an image the
// widget is rendered into), with the whole-pixel shift it draws at.
struct PaintedImage {
    QImage& image;
    QPoint shift;
};

// Null where the painter draws into anything else, or through more than a shift by whole pixels.
std::optional<PaintedImage> ImagePaintedInto(QPainter& painter) {
    QPaintEngine* engine = painter.paintEngine();
    QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
    if (device == nullptr || device->devType() != QInternal::Image) return std::nullopt;
    auto& image = *static_cast<QImage*>(device);
    const QTransform transform = painter.deviceTransform();
    if (image.devicePixelRatio() != 1.0 || transform.type() > QTransform::TxTranslate ||
        transform.dx() != std::trunc(transform.dx()) ||
        transform.dy() != std::trunc(transform.dy())) {
        return std::nullopt;
    }
    return PaintedImage{image,
                        QPoint(static_cast<int>(transform.dx()), static_cast<int>(transform.dy()))};
}

// Copies `picture` into an opaque painted image in row bands on the pixel pool, where the
// toolkit's drawImage copies on one thread; the pixels become opaque, as drawImage makes them.
// False, with nothing copied, for an image of another format: the caller then draws the picture.
bool CopyIntoPaintedImage(const PaintedImage& painted, const QImage& picture) {
    QImage& target = painted.image;
    const QPoint shift = painted.shift;
    if (target.format() != QImage::Format_RGB32 &&
        target.format() != QImage::Format_ARGB32_Premultiplied) {
        return false;
    }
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
                CopyOpaque(from, to, area.width());
            }
            return true;
        });
    return true;
}

// A view of the part of a painted RGB32 image that a widget of `size` covers, when it covers
// it whole: the view composes straight into it, with no copy. The fourth byte of RGB32 pixels
// is left as the composition writes it: the toolkit takes such pixels as opaque whatever it
// holds. False for any other image or a widget not wholly inside it.
bool AttachToPaintedImage(const PaintedImage& painted, QSize size, platform::Bitmap& view) {
    QImage& image = painted.image;
    if (image.format() != QImage::Format_RGB32 ||
        !image.rect().contains(QRect(painted.shift, size))) {
        return false;
    }
    uchar* const bits = image.bits();
    const auto pitch = static_cast<std::size_t>(image.bytesPerLine());
    return view.Attach(bits + static_cast<std::size_t>(painted.shift.y()) * pitch +
                           static_cast<std::size_t>(painted.shift.x()) * 4,
                       size.width(), size.height(), pitch);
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

void CChildView::DrawTimestamp(QPainter& painter) {
    const std::wstring text = core_->TimestampText();
    if (text.empty()) return;
    painter.setFont(timestampFont_);
    painter.setPen(Qt::white);
    painter.setBackground(Qt::black);
    painter.setBackgroundMode(Qt::OpaqueMode);
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                     QString::fromStdWString(text));
}

bool CChildView::ComposeSurface() {
    if (surface_.Width() != width() || surface_.Height() != height()) {
        if (!surface_.Create(width(), height())) return false;
    }
    core_->Compose(surface_);
    QImage picture = SurfaceImage();
    QPainter painter(&picture);
    DrawTimestamp(painter);
    surfaceCurrent_ = true;
    return true;
}

QImage CChildView::SurfaceImage() {
    return QImage(surface_.Row(0), surface_.Width(), surface_.Height(),
                  static_cast<qsizetype>(surface_.Pitch()), QImage::Format_RGB32);
}

void CChildView::paintEvent(QPaintEvent*) {
    const std::wstring title = core_->Title();
    if (!title.empty()) window()->setWindowTitle(QString::fromStdWString(title));
    try {
        QPainter painter(this);
        const std::optional<PaintedImage> painted = ImagePaintedInto(painter);
        platform::Bitmap windowPart;
        if (painted && AttachToPaintedImage(*painted, size(), windowPart)) {
            core_->Compose(windowPart);
            DrawTimestamp(painter);
            surfaceCurrent_ = false;  // composed again when the mouse asks for a pixel
            return;
        }
        if (!ComposeSurface()) return;
        const QImage picture = SurfaceImage();
        if (!painted || !CopyIntoPaintedImage(*painted, picture)) painter.drawImage(0, 0, picture);
    } catch (...) {
        viewer::DebugPrint(L"Painting problem occured");
    }
}

void CChildView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    mouse_.x = at.x();
    mouse_.y = at.y();
    // The window shows the surface's picture; a paint that composed straight into the window
    // left the surface behind.
    if (!surfaceCurrent_ && !ComposeSurface()) return;
    if (at.x() >= 0 && at.y() >= 0 && at.x() < surface_.Width() && at.y() < surface_.Height()) {
        const std::uint32_t pixel = surface_.Pixel(at.x(), at.y());
        mouse_.red = static_cast<std::int32_t>(pixel >> 16 & 0xFF);
        mouse_.green = static_cast<std::int32_t>(pixel >> 8 & 0xFF);
        mouse_.blue = static_cast<std::int32_t>(pixel & 0xFF);
    }
}
