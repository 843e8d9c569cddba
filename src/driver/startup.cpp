// Placeholder entry until the driver lands.
namespace zantor {
int main(int, char**) { return 0; }
}
