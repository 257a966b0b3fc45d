"""A stand-in for the application package, so the installer has something to ship."""
