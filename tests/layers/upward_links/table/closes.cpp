// The table layer's definition that the runtime object above calls.
extern "C" int tabdb_fixture_close(int table) { return table; }
