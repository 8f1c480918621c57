// The process-wide image codec slot.
#include "platform/gdi/image_codec.h"

namespace gdi {

namespace {
std::shared_ptr<ImageCodec>& Slot() {
    static std::shared_ptr<ImageCodec> codec;
    return codec;
}
}  // namespace

void SetImageCodec(std::shared_ptr<ImageCodec> codec) { Slot() = std::move(codec); }
ImageCodec* CurrentImageCodec() { return Slot().get(); }

}  // namespace gdi
