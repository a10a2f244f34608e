/*
 * Passes colour-processing calls on YImage objects to one heap-allocated
 * CQuorinImageColorProcessing. Calls take one of three routes: frame processing first unwraps its
 * images to CQuorinImage pointers, the switches and the Bayer, sampling and matrix settings go
 * straight to impl_, and the look-up table and white balance settings take one more hop through
 * impl_->GetLutProcessing(). The catalogue queries need no object and call static methods of
 * CQuorinImageLutProcessing. The facade keeps no settings of its own, so what a setter changes and
 * what Process later uses sit behind the same pointer. Results come back unchanged.
 */
#include "imaging/YImageColorProcessing.h"

#include <utility>

#include "imaging/ImageColorProcessing.h"

namespace {

// Turns a facade image into the object the implementation works on. A null image becomes a null
// pointer instead of a member call on null, so what a missing image means is left to the
// implementation.
CQuorinImage* Wrapped(YImage* image) {
    return image ? image->GetImageObject() : nullptr;
}

}  // namespace

// impl_ is allocated here and no method reassigns it, so the other methods use it without a null
// test. If the allocation throws, the constructor throws too and no facade exists.
YImageColorProcessing::YImageColorProcessing() : impl_(new CQuorinImageColorProcessing) {}

YImageColorProcessing::~YImageColorProcessing() {
    // Needs the complete class from ImageColorProcessing.h, because the facade's header only
    // declares its name. A pointer obtained earlier through GetImpl() dangles from here on.
    delete impl_;
}

bool YImageColorProcessing::Process(YImage* source, YImage* output) {
    // The two images are unwrapped separately, so either one can reach the implementation as null
    // while the other is set.
    return impl_->Process(Wrapped(source), Wrapped(output));
}

bool YImageColorProcessing::ProcessEx(YImage* source, YImage* output, bool* inPlace) {
    // inPlace goes through as the bare pointer: the facade neither sets it beforehand nor reads it
    // afterwards.
    return impl_->ProcessEx(Wrapped(source), Wrapped(output), inPlace);
}

void YImageColorProcessing::EnableBayer(bool enable) {
    // The switches are forwarded and not cached, so each matching query below asks the
    // implementation and also shows a change made directly through GetImpl().
    impl_->EnableBayer(enable);
}

void YImageColorProcessing::EnableLut(bool enable) {
    impl_->EnableLut(enable);
}

void YImageColorProcessing::EnableColorMatrix(bool enable) {
    impl_->EnableColorMatrix(enable);
}

void YImageColorProcessing::Enable32BitOutput(bool enable) {
    impl_->Enable32BitOutput(enable);
}

void YImageColorProcessing::EnableKeep16Bit(bool enable) {
    impl_->EnableKeep16Bit(enable);
}

void YImageColorProcessing::EnableLutHighBit(bool enable) {
    impl_->EnableLutHighBit(enable);
}

bool YImageColorProcessing::IsBayerEnabled() const {
    return impl_->IsBayerEnabled();
}

bool YImageColorProcessing::IsLutEnabled() const {
    return impl_->IsLutEnabled();
}

bool YImageColorProcessing::IsColorMatrixEnabled() const {
    return impl_->IsColorMatrixEnabled();
}

bool YImageColorProcessing::Is32BitOutput() const {
    return impl_->Is32BitOutput();
}

bool YImageColorProcessing::IsKeep16Bit() const {
    return impl_->IsKeep16Bit();
}

bool YImageColorProcessing::IsLutHighBit() const {
    return impl_->IsLutHighBit();
}

int YImageColorProcessing::GetLastErrorCode() const {
    // Asks the top-level object, also after a look-up table call that went to GetLutProcessing();
    // the facade itself records no error.
    return impl_->GetLastErrorCode();
}

void YImageColorProcessing::SetErrorReporting(bool log, bool messageBox, bool verbose) {
    impl_->SetErrorReporting(log, messageBox, verbose);
}

void YImageColorProcessing::SetBayerPattern(int pattern) {
    impl_->SetBayerPattern(pattern);
}

int YImageColorProcessing::GetBayerPattern() const {
    return impl_->GetBayerPattern();
}

void YImageColorProcessing::SetBayerAlgorithm(int algorithm) {
    impl_->SetBayerAlgorithm(algorithm);
}

int YImageColorProcessing::GetBayerAlgorithm() const {
    return impl_->GetBayerAlgorithm();
}

void YImageColorProcessing::SetBayerRows(std::vector<std::uint32_t> rows) {
    // rows is this method's own vector, and moving it lets the implementation take over the buffer
    // instead of copying it. Nothing may rely on its contents after this line.
    impl_->SetBayerRows(std::move(rows));
}

void YImageColorProcessing::SetSampleFactor(int factor) {
    impl_->SetSampleFactor(factor);
}

int YImageColorProcessing::GetSampleFactor() const {
    return impl_->GetSampleFactor();
}

void YImageColorProcessing::SetColorMatrix(double m0, double m1, double m2, double m3, double m4,
                                           double m5, double m6, double m7, double m8, double m9,
                                           double m10, double m11) {
    // All twelve arguments are doubles, so the compiler can't notice two that are swapped: the
    // order m0 to m11 must stay the same in the header, here and in the implementation.
    impl_->SetColorMatrix(m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11);
}

void YImageColorProcessing::GetColorMatrix(double* m0, double* m1, double* m2, double* m3,
                                           double* m4, double* m5, double* m6, double* m7,
                                           double* m8, double* m9, double* m10, double* m11) const {
    // Same order as SetColorMatrix, so values read here can be handed back to the setter position
    // by position.
    impl_->GetColorMatrix(m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11);
}

void YImageColorProcessing::SetLutMode(bool threeD) {
    // The look-up table object is fetched anew on each call and not stored, so the facade holds no
    // second pointer that would have to be kept in step with impl_.
    impl_->GetLutProcessing()->SetLutMode(threeD);
}

bool YImageColorProcessing::Is3DLutMode() const {
    // Compiles in a const method because const covers the pointer impl_ and not the object it
    // points to.
    return impl_->GetLutProcessing()->Is3DLutMode();
}

bool YImageColorProcessing::AddLutFile(const wchar_t* path) {
    return impl_->GetLutProcessing()->AddLutFile(path);
}

bool YImageColorProcessing::RemoveLutFile(const wchar_t* path) {
    return impl_->GetLutProcessing()->RemoveLutFile(path);
}

bool YImageColorProcessing::SetLutFile(const wchar_t* path) {
    return impl_->GetLutProcessing()->SetLutFile(path);
}

bool YImageColorProcessing::SetPreDefinedLut(int index) {
    return impl_->GetLutProcessing()->SetPreDefinedLut(index);
}

bool YImageColorProcessing::SetLutSaveFile(const wchar_t* path, bool loadNow) {
    return impl_->GetLutProcessing()->SetLutSaveFile(path, loadNow);
}

bool YImageColorProcessing::ExportColorLut(const wchar_t* path) {
    return impl_->GetLutProcessing()->ExportColorLut(path);
}

bool YImageColorProcessing::Get1DLut(int bits, bool rgbOrder, std::uint16_t* first,
                                     std::uint16_t* second, std::uint16_t* third) {
    // The three tables are passed as bare pointers without a length, so their size is a matter
    // between the caller and the look-up table object.
    return impl_->GetLutProcessing()->Get1DLut(bits, rgbOrder, first, second, third);
}

void YImageColorProcessing::EnableWhiteBalance(bool enable) {
    impl_->GetLutProcessing()->EnableWhiteBalance(enable);
}

bool YImageColorProcessing::IsWhiteBalanceEnabled() const {
    return impl_->GetLutProcessing()->IsWhiteBalanceEnabled();
}

void YImageColorProcessing::SetWhiteBalanceAlgorithm(int algorithm) {
    impl_->GetLutProcessing()->SetWhiteBalanceAlgorithm(algorithm);
}

int YImageColorProcessing::GetWhiteBalanceAlgorithm() const {
    return impl_->GetLutProcessing()->GetWhiteBalanceAlgorithm();
}

void YImageColorProcessing::SetWhiteBalanceRoi(double x0, double y0, double x1, double y1) {
    impl_->GetLutProcessing()->SetWhiteBalanceRoi(x0, y0, x1, y1);
}

void YImageColorProcessing::GetWhiteBalanceRoi(double* x0, double* y0, double* x1,
                                               double* y1) const {
    // The corners come out in the order SetWhiteBalanceRoi takes them, x before y and first corner
    // before second.
    impl_->GetLutProcessing()->GetWhiteBalanceRoi(x0, y0, x1, y1);
}

void YImageColorProcessing::RecalculateWhiteBalance() {
    impl_->GetLutProcessing()->RecalculateWhiteBalance();
}

void YImageColorProcessing::SetColorBalance(int red, int green, int blue) {
    impl_->GetLutProcessing()->SetColorBalance(red, green, blue);
}

void YImageColorProcessing::GetColorBalance(int* red, int* green, int* blue) const {
    impl_->GetLutProcessing()->GetColorBalance(red, green, blue);
}

bool YImageColorProcessing::SetASCColorMapParam(const double* slope, const double* offset,
                                                const double* power) {
    // Only the three addresses are passed on, so the arrays must stay valid until the call
    // returns.
    return impl_->GetLutProcessing()->SetASCColorMapParam(slope, offset, power);
}

bool YImageColorProcessing::GetASCColorMapParam(double* slope, double* offset,
                                                double* power) const {
    return impl_->GetLutProcessing()->GetASCColorMapParam(slope, offset, power);
}

void YImageColorProcessing::ResetASCColorMapParam() {
    impl_->GetLutProcessing()->ResetASCColorMapParam();
}

void YImageColorProcessing::SetImageClipLevel(int level) {
    impl_->GetLutProcessing()->SetImageClipLevel(level);
}

int YImageColorProcessing::GetImageClipLevel() const {
    return impl_->GetLutProcessing()->GetImageClipLevel();
}

void YImageColorProcessing::SetMonoPseudoColorMode(int mode) {
    impl_->GetLutProcessing()->SetMonoPseudoColorMode(mode);
}

int YImageColorProcessing::GetMonoPseudoColorMode() const {
    return impl_->GetLutProcessing()->GetMonoPseudoColorMode();
}

int YImageColorProcessing::GetPreDefinedLutCount() {
    // Static methods have no impl_, so the catalogue is asked through the class. A caller can list
    // the tables before it builds a facade.
    return CQuorinImageLutProcessing::GetPreDefinedLutCount();
}

bool YImageColorProcessing::GetPreDefinedLut(int index, wchar_t* name) {
    return CQuorinImageLutProcessing::GetPreDefinedLut(index, name);
}

int YImageColorProcessing::Get1DFileFormatCount() {
    return CQuorinImageLutProcessing::Get1DFileFormatCount();
}

bool YImageColorProcessing::Get1DFileFormatInfo(int index, wchar_t* name, wchar_t* extension) {
    return CQuorinImageLutProcessing::Get1DFileFormatInfo(index, name, extension);
}

int YImageColorProcessing::Get3DFileFormatCount() {
    // The 1D and the 3D formats are counted and described by separate pairs of calls, so an index
    // belongs to the list whose count it was checked against.
    return CQuorinImageLutProcessing::Get3DFileFormatCount();
}

bool YImageColorProcessing::Get3DFileFormatInfo(int index, wchar_t* name, wchar_t* extension) {
    return CQuorinImageLutProcessing::Get3DFileFormatInfo(index, name, extension);
}
