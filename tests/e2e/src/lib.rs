//! Fixtures shared by the end-to-end tests: an error type with distinct `Display` and `Debug`
//! forms, so a test can tell which one an event recorded, and small value types for
//! destructuring and methods.

use std::fmt;
use std::num::ParseIntError;

/// An error whose `Display` (`bad input: …`) and `Debug` (`Failure { … }`) forms differ.
#[derive(Debug, Clone, PartialEq, Eq)]
pub struct Failure {
    /// What went wrong.
    pub reason: String,
}

impl Failure {
    /// A failure with this reason.
    pub fn new(reason: &str) -> Self {
        Failure { reason: reason.to_owned() }
    }
}

impl fmt::Display for Failure {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        write!(f, "bad input: {}", self.reason)
    }
}

impl std::error::Error for Failure {}

impl From<ParseIntError> for Failure {
    fn from(e: ParseIntError) -> Self {
        Failure { reason: e.to_string() }
    }
}

/// A value whose `Display` (`#7`) and `Debug` (`Ticket(7)`) forms differ.
#[derive(Debug, Clone, Copy, PartialEq, Eq)]
pub struct Ticket(pub u32);

impl fmt::Display for Ticket {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        write!(f, "#{}", self.0)
    }
}

/// A point, for struct patterns.
#[derive(Debug, Clone, Copy, PartialEq, Eq)]
pub struct Point {
    /// Horizontal.
    pub x: i32,
    /// Vertical.
    pub y: i32,
    /// Depth, left out by `..` in the tests' patterns.
    pub z: i32,
}
