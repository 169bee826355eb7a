// Anchor for the shared test precompiled header; never run.
int main() { return 0; }
