// Builds the tests' precompiled header; the test executables reuse it.
int main()
{
    return 0;
}
