// The settings of the preparation controls as a whole, whatever controls
// the form holds: read, put back, told from their defaults and named, so
// that settings one picture was given are shown when they come to the next.
import { element } from './dom.js';

// The form's fields, each with an id; cannot fail.
const controls = () => [...element('prepare-controls').elements].filter((control) => control.id && ['INPUT', 'SELECT'].includes(control.tagName));
const isBox = (control) => control.type === 'checkbox';
// The option a select starts with; cannot fail.
const defaultOption = (select) => [...select.options].find((option) => option.defaultSelected) ?? select.options[0];

// The settings of the controls now, by id; cannot fail.
export function readSettings() {
  return Object.fromEntries(controls().map((control) => [control.id, isBox(control) ? control.checked : control.value]));
}

// Sets the controls to settings, as readSettings() gave them, and to their
// defaults where settings are null or have none; cannot fail.
export function applySettings(settings) {
  for (const control of controls()) {
    const value = settings?.[control.id];
    if (isBox(control)) control.checked = value ?? control.defaultChecked;
    else if (control.tagName === 'SELECT') control.value = value ?? defaultOption(control).value;
    else control.value = value ?? control.defaultValue;
  }
}

// The words a control's label starts with, or its text after a checkbox,
// without what is in brackets; cannot fail.
function labelOf(control) {
  const label = control.closest('label');
  const text = [...(label?.childNodes ?? [])].find((node) => node.nodeType === Node.TEXT_NODE && node.textContent.trim());
  return (text?.textContent ?? control.id).replace(/\(.*$/s, '').trim();
}

// A control's setting in words; cannot fail.
function valueOf(control) {
  if (control.tagName === 'SELECT') return control.selectedOptions[0]?.textContent.replace(/\s*\(.*$/s, '') ?? control.value;
  if (control.type === 'range') return `${control.value} %`;
  return control.value;
}

// The controls that the settings set otherwise than their defaults, each
// in a few words ("Threshold 30 %", "Invert"), in the form's order; cannot
// fail.
export function changedSettings() {
  return controls().filter((control) => {
    if (control.disabled) return false;
    if (isBox(control)) return control.checked !== control.defaultChecked;
    if (control.tagName === 'SELECT') return control.value !== defaultOption(control).value;
    return control.value !== control.defaultValue;
  }).map((control) => (isBox(control) ? labelOf(control) : `${labelOf(control)} ${valueOf(control)}`));
}
