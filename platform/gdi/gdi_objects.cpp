// GDI objects: filled in by the GDI stand-in.
