// Where the tests find what `make web` built and the native engine to
// compare with (scripts/test.sh web sets both).
'use strict';
const path = require('path');
const { createRequire } = require('module');

const root = path.join(__dirname, '..', '..');
const site = process.env.VESPIN_WEB_SITE || path.join(root, 'build-web', 'site');
module.exports = {
  root,
  site,
  engineDir: path.join(site, 'engine'),
  nativeEngine: process.env.VESPIN_NATIVE_ENGINE || path.join(root, 'build', 'vespin'),
  screenshots: process.env.VESPIN_SCREENSHOTS || path.join(root, 'build-web', 'screenshots'),
  // The page's npm packages (web/package.json) serve the tests too.
  webRequire: createRequire(path.join(root, 'web', 'package.json')),
  VARIANTS: [
    { name: 'threaded', script: 'vespin.js' },
    { name: 'single-threaded', script: 'vespin-single.js' },
  ],
};
