// wendle-expand: runs the engine on Rust source files without a compiler.
int main() { return 0; }
