// Anchor for the resource library; the layouts and artwork are compiled in by rcc.
namespace kestrune::resources {
int anchor() { return 0; }
} // namespace kestrune::resources
