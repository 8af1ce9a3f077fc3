//! Values a thread lends out by reference instead of counting a reference to them.

use std::cell::{Cell, RefCell};

/// The loans a thread has made of values it holds, and the values it let go of while any loan
/// lasted: those are kept, and dropped when the last loan ends, so that no lent value is freed
/// under its borrower. A value is lent by handing out a reference to it together with a
/// [`Loan`] that lives as long as the reference.
pub(crate) struct Lender<T> {
    lent: Cell<usize>,
    kept: RefCell<Vec<T>>,
}

impl<T> Lender<T> {
    pub(crate) const fn new() -> Lender<T> {
        Lender { lent: Cell::new(0), kept: RefCell::new(Vec::new()) }
    }

    /// Starts a loan, which ends when the guard is dropped, also on unwinding.
    #[inline]
    pub(crate) fn lend(&self) -> Loan<'_, T> {
        self.lent.set(self.lent.get() + 1);
        Loan(self)
    }

    /// `value` back, for its holder to drop, while nothing is lent; otherwise `None`, and the
    /// value is kept until the last loan ends.
    #[inline]
    pub(crate) fn let_go(&self, value: T) -> Option<T> {
        if self.lent.get() == 0 {
            return Some(value);
        }
        self.kept.borrow_mut().push(value);
        None
    }
}

/// One loan of a [`Lender`]'s.
pub(crate) struct Loan<'a, T>(&'a Lender<T>);

impl<T> Drop for Loan<'_, T> {
    #[inline]
    fn drop(&mut self) {
        let lent = self.0.lent.get() - 1;
        self.0.lent.set(lent);
        if lent == 0 && !self.0.kept.borrow().is_empty() {
            drop_kept(self.0);
        }
    }
}

#[cold]
#[inline(never)]
fn drop_kept<T>(lender: &Lender<T>) {
    // Outside the borrow: dropping a value may run code that lends or lets go again.
    let kept = std::mem::take(&mut *lender.kept.borrow_mut());
    drop(kept);
}
