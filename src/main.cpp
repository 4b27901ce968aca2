// The program's entry. The window and the headless pass are wired in here.
int main() {
    return 0;
}
