// Entry point: chooses the host implementations and runs the program.
int main() {
  return 0;
}
