# This project had no app.coffee, so a new one was made.
# Write your prototype here; the preview shows every change at once.
