// The device stage of the JPEG encoders: the picture is moved from the encoder's input buffer
// into the unit's image buffer, which the coding stages read.
__kernel void CopyPicture(__global const uchar* input, __global uchar* image, uint bytes) {
    const size_t i = get_global_id(0);
    if (i < bytes) image[i] = input[i];
}
