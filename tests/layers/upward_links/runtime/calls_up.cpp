// A runtime object that calls up into the table layer: check_links.cmake
// must refuse it.
extern "C" int tabdb_fixture_close(int table);

int close_from_below(int table) { return tabdb_fixture_close(table); }
