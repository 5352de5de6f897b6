// Placeholder translation unit until the library has code of its own.
namespace moskin {}
