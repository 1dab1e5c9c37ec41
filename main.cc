// taldo: the case-management program.  Everything happens in the run-time's
// start-up, which calls the main procedure of the application's procedure
// table.
int main() { return 0; }
