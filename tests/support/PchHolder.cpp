// Holds the precompiled header that a layer's test executables share.
int main() { return 0; }
