// The product web site, a setting of the build (the same site that the native
// open_website command opens); the page uses it only outside the desktop shell.
declare const __TAVRO_SITE_ORIGIN__: string;
declare const __TAVRO_ALLIANCE_PATH__: string;

export const site_origin: string = __TAVRO_SITE_ORIGIN__;
export const alliance_path: string = __TAVRO_ALLIANCE_PATH__;
