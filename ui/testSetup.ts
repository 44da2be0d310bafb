// Component tests wait for the page to settle; on a busy two-core machine the
// library's 1 s default for findBy…/waitFor fails slow runs, not wrong ones.
import { configure } from "@testing-library/react";

configure({ asyncUtilTimeout: 10_000 });
