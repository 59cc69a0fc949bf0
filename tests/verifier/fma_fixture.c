/* A multiply-add the compiler contracts when told it may: the check must find it. */
float scaled_sum(float a, float b, float c) {
    return a * b + c;
}
