// An inherent `impl`: every method with a body instrumented with the block's
// arguments restricted to its parameters (`skip(id)` and the field naming
// `id` only where there is an `id`); a method with its own attribute, a
// `const fn` and the items that are no functions left as written; `Self` in
// a field value is the block's type.
#[instrument(level = "debug", skip(id), fields(key = id, kind = std::any::type_name::<Self>()))]
impl<'a> Registry<'a> {
    #![allow(clippy::new_without_default)]
    pub const EMPTY: usize = 0;
    type Alias = u8;

    pub fn new() -> Self {
        Registry { names: Vec::new() }
    }

    pub fn get(&self, id: usize) -> Option<&'a str> {
        self.names.get(id).copied()
    }

    #[wendle::instrument(ret)]
    fn len(&self) -> usize {
        self.names.len()
    }

    const fn empty() -> usize {
        Self::EMPTY
    }

    helper!();
}
