// The page's few DOM helpers, shared by every view.

// The element of the page with this id; null when there is none.
export const element = (id) => document.getElementById(id);

// A new element of tag with its class (when given) and its children, text
// or elements, in order; cannot fail.
export function make(tag, className, ...children) {
  const made = document.createElement(tag);
  if (className) made.className = className;
  made.append(...children);
  return made;
}
