// Public facade of the on-screen viewer: forwards every call to its CQuorinViewer. The drawing
// calls return true without drawing for a null image, and true when the viewer raises an
// exception.
#pragma once

#include "imaging/GdiTypes.h"
#include "seqlib/YImage.h"

class CQuorinViewer;

class YViewer {
  public:
    YViewer();
    virtual ~YViewer();
    YViewer(const YViewer&) = delete;
    YViewer& operator=(const YViewer&) = delete;

    int GetLastErrorCode() const;
    void SetErrorReporting(bool log, bool messageBox, bool verbose);
    void GetZoom(int* x, int* y) const;
    void SetZoom(int x, int y);
    bool Draw(HDC dc, const YImage* image, int x, int y);
    bool DrawStretched(HDC dc, const YImage* image, int top, int left, int width, int height);
    bool DrawInRect(HDC dc, const YImage* image, RECT source, RECT destination, int zoomX,
                    int zoomY, bool grow, bool shrink, bool keepAspect, RECT* drawn, bool centre);

    CQuorinViewer* GetImpl() const { return impl_; }

  private:
    CQuorinViewer* impl_;
};
