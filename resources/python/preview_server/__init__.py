"""The local preview server: serves project folders and mirrors scripts to connected pages."""
