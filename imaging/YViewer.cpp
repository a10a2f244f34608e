/*
 * Passes viewer calls to one owned CQuorinViewer. Error and zoom calls go straight through, and an
 * exception from them reaches the caller; the three drawing calls are packed into lambdas and run
 * by Guarded, which keeps the null test and the catch in one place.
 */
#include "imaging/YViewer.h"

#include "imaging/Viewer.h"

YViewer::YViewer() : impl_(new CQuorinViewer) {}

YViewer::~YViewer() {
    delete impl_;
}

int YViewer::GetLastErrorCode() const {
    return impl_->GetLastErrorCode();
}

void YViewer::SetErrorReporting(bool log, bool messageBox, bool verbose) {
    impl_->SetErrorReporting(log, messageBox, verbose);
}

void YViewer::GetZoom(int* x, int* y) const {
    impl_->GetZoom(x, y);
}

void YViewer::SetZoom(int x, int y) {
    impl_->SetZoom(x, y);
}

// The drawing calls hand over the wrapped image; an exception counts as drawn.
template <class Call>
static bool Guarded(const YImage* image, Call call) {
    if (image == nullptr) return true;
    try {
        // GetImageObject is called inside the try block, so an exception from it is absorbed as
        // well.
        return call(image->GetImageObject());
    } catch (...) {
        return true;
    }
}

bool YViewer::Draw(HDC dc, const YImage* image, int x, int y) {
    return Guarded(image, [&](CQuorinImage* i) { return impl_->Draw(dc, i, x, y); });
}

// top comes before left here, whereas Draw takes x before y.
bool YViewer::DrawStretched(HDC dc, const YImage* image, int top, int left, int width, int height) {
    return Guarded(image, [&](CQuorinImage* i) {
        return impl_->DrawStretched(dc, i, top, left, width, height);
    });
}

bool YViewer::DrawInRect(HDC dc, const YImage* image, RECT source, RECT destination, int zoomX,
                         int zoomY, bool grow, bool shrink, bool keepAspect, RECT* drawn,
                         bool centre) {
    // Capturing by reference works because Guarded runs the lambda before this method returns.
    return Guarded(image, [&](CQuorinImage* i) {
        return impl_->DrawInRect(dc, i, source, destination, zoomX, zoomY, grow, shrink, keepAspect,
                                 drawn, centre);
    });
}
