// Bundled type faces: the window needs no network to look right.
import "@fontsource/bodoni-moda/400.css";
import "@fontsource/bodoni-moda/400-italic.css";
import "@fontsource/bodoni-moda/700.css";
// The mark font only ever shows the name (Latin); its Korean subsets would
// add a hundred font rules to every style recalculation.
import "@fontsource/bagel-fat-one/latin-400.css";
import "@fontsource/archivo/400.css";
import "@fontsource/archivo/600.css";
import "@fontsource/archivo/700.css";
import "@fontsource/space-mono/400.css";
import "@fontsource/space-mono/700.css";

