__kernel void Fixture(__global int* out) {
    out[get_global_id(0)] = 0xFF;
}
