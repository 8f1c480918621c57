// A library whose constructor writes through a null pointer: the fault happens while the dynamic
// loader runs the constructors of dlopen, holding its lock.
int* volatile gConstructorNull = nullptr;

__attribute__((constructor)) static void FaultWhileLoaded() {
    *gConstructorNull = 1;  // row: constructor_fault
}
