// Bundles the preview runtime's three scripts into the folder named on the
// command line, copies Tailwind's browser build beside them and writes its
// manifest.json. Run after `npm ci` here.
import { build } from 'esbuild';
import { createHash } from 'node:crypto';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';

const out = process.argv[2];
if (!out) {
    console.error('usage: node build.mjs <runtime folder>');
    process.exit(2);
}
mkdirSync(out, { recursive: true });

const require = createRequire(import.meta.url);
const versionOf = (name) => require(`${name}/package.json`).version;

// Each script sets page globals only; the preview page has no module loader.
const scripts = {
    reactMotion: {
        file: 'react-motion.js',
        packages: ['react', 'react-dom', 'motion'],
        source: `
            import * as React from 'react';
            import * as ReactDOM from 'react-dom';
            import * as ReactDOMClient from 'react-dom/client';
            import * as Motion from 'motion';
            import * as MotionReact from 'motion/react';
            import * as MotionAnimateView from 'motion/react-animate-view';
            window.React = React;
            window.ReactDOM = Object.assign({}, ReactDOM, ReactDOMClient);
            window.__MOTION = Motion;
            window.__MOTION_REACT = MotionReact;
            window.__MOTION_ANIMATE_VIEW = MotionAnimateView;
        `,
    },
    babel: {
        file: 'babel.js',
        packages: ['@babel/standalone'],
        source: `
            import * as Babel from '@babel/standalone';
            window.Babel = Babel;
        `,
    },
    htmlToImage: {
        file: 'html-to-image.js',
        packages: ['html-to-image'],
        source: `
            import * as htmlToImage from 'html-to-image';
            // The web engine's fetch refuses custom schemes, which html-to-image
            // reads the design's images with; XMLHttpRequest reads designrt: fine.
            const nativeFetch = window.fetch.bind(window);
            window.fetch = (input, init) => {
                const address = new URL(typeof input === 'string' || input instanceof URL ? input : input.url,
                                        document.baseURI);
                const method = (init && init.method) || (input instanceof Request ? input.method : 'GET');
                if (address.protocol !== 'designrt:' || method.toUpperCase() !== 'GET')
                    return nativeFetch(input, init);
                return new Promise((resolve, reject) => {
                    const request = new XMLHttpRequest();
                    request.open('GET', address.href);
                    request.responseType = 'blob';
                    request.onload = () => resolve(new Response(request.response, {
                        status: request.status || 200,
                        headers: { 'Content-Type': request.response.type },
                    }));
                    request.onerror = () => reject(new TypeError('Failed to fetch ' + address.href));
                    request.send();
                });
            };
            window.htmlToImage = htmlToImage;
        `,
    },
};

const manifest = { version: '', scripts: {}, exports: {} };
const digests = [];
for (const [name, script] of Object.entries(scripts)) {
    const result = await build({
        stdin: { contents: script.source, resolveDir: import.meta.dirname, loader: 'js' },
        bundle: true,
        minify: true,
        format: 'iife',
        target: 'es2020',
        legalComments: 'none',
        define: { 'process.env.NODE_ENV': '"production"' },
        write: false,
        logLevel: 'error',
    });
    const bytes = result.outputFiles[0].contents;
    writeFileSync(join(out, script.file), bytes);
    const sha256 = createHash('sha256').update(bytes).digest('hex');
    digests.push(sha256);
    manifest.scripts[name] = {
        file: script.file,
        sha256,
        bytes: bytes.length,
        packages: Object.fromEntries(script.packages.map((p) => [p, versionOf(p)])),
    };
}

// Tailwind runs as published: the preview answers its CDN address with this copy.
{
    const bytes = readFileSync(require.resolve('tailwindcss-cdn/tailwindcss.js'));
    writeFileSync(join(out, 'tailwindcss.js'), bytes);
    const sha256 = createHash('sha256').update(bytes).digest('hex');
    digests.push(sha256);
    manifest.scripts.tailwind = {
        file: 'tailwindcss.js',
        sha256,
        bytes: bytes.length,
        packages: { 'tailwindcss-cdn': versionOf('tailwindcss-cdn') },
    };
}

// The names an artboard may import from each module the preview offers.
for (const module of ['react', 'react-dom', 'motion', 'motion/react', 'motion/react-animate-view']) {
    const names = Object.keys(await import(module)).filter((n) => n !== 'default' && n !== '__esModule');
    manifest.exports[module] = names.sort();
}

// Any change to a script gives a new version, so every stored shot goes stale.
manifest.version = `1-${createHash('sha256').update(digests.join('\n')).digest('hex').slice(0, 16)}`;
writeFileSync(join(out, 'manifest.json'), JSON.stringify(manifest, null, 2) + '\n');
