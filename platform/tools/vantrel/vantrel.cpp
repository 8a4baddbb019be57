// Stand-in for the maker's updater: the program starts it for update checks and for the
// active-user ping. It checks nothing and sends nothing; the program logs what it asked.
int main() { return 0; }
