/* A library that calls a function no library defines: loaded with every symbol bound, the
   loader refuses it, naming the library and the function. */
extern void nivalo_test_function_nothing_defines(void);

__attribute__((visibility("default"))) void CallsIt(void) { nivalo_test_function_nothing_defines(); }
