__kernel void Broken(__global int* out) {
    out[get_global_id(0)] = undeclared_name;
}
