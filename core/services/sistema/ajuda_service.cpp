// A busca, o índice e os links da ajuda sobre o catálogo constante.
#include "core/services/sistema/ajuda_service.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <regex>

#include "core/comum/texto.hpp"

namespace quelta::ajuda {

namespace detail {

// Both sides of a search go through here: buscar passes the typed term and pontos passes each
// field it tests. That is why "Orçamento" in a title and "orcamento" in the search box compare
// equal while the stored texts keep their accents.
std::string normalizar(std::string_view s) { return texto::minusculas(texto::sem_acentos(s)); }

// Adds one fixed weight per place where the term occurs as a substring: title 10, keywords 5, key
// 3, body 1. The sum runs from 0, which buscar takes as no match, to 19. For "orcamento" the topic
// "dav" gets 10 + 5 + 1 = 16, since only its key lacks the word. The term must arrive normalized,
// because only the fields are normalized here; an empty term would be found in every field that is
// tested.
int pontos(const Topico& t, std::string_view termo) {
  auto tem = [&](std::string_view campo) {
    return normalizar(campo).find(termo) != std::string::npos;
  };
  int p = 0;
  if (tem(t.titulo)) p += 10;
  // Cada lugar conta uma vez só: várias palavras-chave que casam valem o mesmo que uma.
  if (std::any_of(t.palavras_chave.begin(), t.palavras_chave.end(), tem)) p += 5;
  if (tem(t.chave)) p += 3;
  if (tem(t.corpo)) p += 1;
  return p;
}

}  // namespace detail

namespace {

// [[chave]] ou [[chave|rótulo]]: a chave só com minúsculas ASCII, dígitos e hífen; o rótulo,
// um ou mais caracteres que não "]".
const std::regex& padrao_link() {
  // Compiled once, on the first call, and shared by the link check and the body splitter, so both
  // agree on what a link is. Group 1 is the key and group 2 the optional label. Text that breaks
  // the form, such as [[Backup]] with a capital or [[backup|]] with an empty label, does not match
  // and stays plain text.
  static const std::regex r(R"(\[\[([a-z0-9-]+)(?:\|([^\]]+))?\]\])");
  return r;
}

// The pointer leads into the vector passed in, so it holds only while that vector lives unchanged.
// With a repeated key the first topic wins and the later one can't be reached by key.
const Topico* achar(const std::vector<Topico>& topicos, std::string_view chave) {
  for (const Topico& t : topicos)
    if (t.chave == chave) return &t;
  return nullptr;
}

}  // namespace

// Categories come out in the order of their first topic, and the topics of one category need not
// be adjacent: "ordens-faturamento" sits after "boletos" in the catalog but still falls under
// Financeiro, which was already listed.
std::vector<std::string> categorias() {
  std::vector<std::string> r;
  for (const Topico& t : catalogo())
    if (std::find(r.begin(), r.end(), t.categoria) == r.end()) r.push_back(t.categoria);
  return r;
}

// The pointers returned lead into the static catalog, so callers may keep them but never free
// them.
std::vector<const Topico*> buscar(std::string_view termo) {
  // Trimming comes last so that a term of blanks alone becomes empty and takes the branch that
  // returns the whole catalog.
  const std::string n = texto::aparar(detail::normalizar(termo));
  std::vector<const Topico*> r;
  if (n.empty()) {
    for (const Topico& t : catalogo()) r.push_back(&t);
    return r;
  }
  std::vector<std::pair<int, const Topico*>> achados;
  for (const Topico& t : catalogo())
    if (int p = detail::pontos(t, n); p > 0) achados.emplace_back(p, &t);
  // Higher scores come first and equal scores go by title. Titles are compared byte by byte as
  // stored, with accents and capitals; topics equal in both score and title keep their catalog
  // order.
  std::stable_sort(achados.begin(), achados.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first > b.first;
    return a.second->titulo < b.second->titulo;
  });
  for (auto& [p, t] : achados) r.push_back(t);
  return r;
}

// Uses buscar only to learn which topics matched, then walks categories and catalog again to lay
// them out. Membership is tested by address, which works because buscar and this loop both point
// into the one vector returned by catalogo.
Json indice(std::string_view filtro) {
  std::vector<const Topico*> achados = buscar(filtro);
  Json r = Json::array();
  for (const std::string& cat : categorias()) {
    Json topicos = Json::array();
    // Dentro da categoria vale a ordem do catálogo, não a da relevância.
    for (const Topico& t : catalogo())
      if (t.categoria == cat && std::find(achados.begin(), achados.end(), &t) != achados.end())
        topicos.push_back({{"chave", t.chave}, {"titulo", t.titulo}});
    // A category with no matching topic is left out, so a filter that finds nothing gives an empty
    // array.
    if (!topicos.empty()) r.push_back({{"categoria", cat}, {"topicos", std::move(topicos)}});
  }
  return r;
}

// The reference points into the static catalog and stays valid until the program ends. Unlike
// achar, which answers null, an unknown key ends in an exception, so callers can use the result
// directly.
const Topico& obter(std::string_view chave) {
  if (const Topico* t = achar(catalogo(), chave)) return *t;
  throw AjudaInvalidaError("Tópico não encontrado: " + std::string(chave));
}

// Checks the body links and the related keys of each topic against the same vector it was given,
// so a small hand-made list can be checked by itself. Nothing is deduplicated: a missing key named
// twice in the body and once in the related list yields three pairs.
std::vector<std::pair<std::string, std::string>> links_invalidos(const std::vector<Topico>& topicos) {
  std::vector<std::pair<std::string, std::string>> r;
  for (const Topico& t : topicos) {
    for (std::sregex_iterator i(t.corpo.begin(), t.corpo.end(), padrao_link()), fim; i != fim; ++i)
      if (!achar(topicos, (*i)[1].str())) r.emplace_back(t.chave, (*i)[1].str());
    for (const std::string& rel : t.relacionados)
      if (!achar(topicos, rel)) r.emplace_back(t.chave, rel);
  }
  return r;
}

std::vector<std::pair<std::string, std::string>> links_invalidos() { return links_invalidos(catalogo()); }

// Splits the body into alternating text and link parts. "veja [[backup]]." gives the text "veja ",
// a link whose 10 bytes start at position 5, and the text "." from position 15. An empty body
// gives an empty array.
Json partes_do_texto(std::string_view corpo_v, const std::vector<Topico>& topicos) {
  // The regex iterator and its matches point into this string, so the copy has to outlive the
  // loop.
  const std::string corpo(corpo_v);
  Json partes = Json::array();
  // First byte not yet emitted. Offsets count bytes, not characters, but the cuts fall at the
  // ASCII brackets of a link, so no accented UTF-8 letter is split.
  size_t pos = 0;
  for (std::sregex_iterator i(corpo.begin(), corpo.end(), padrao_link()), fim; i != fim; ++i) {
    const std::smatch& m = *i;
    const size_t inicio = static_cast<size_t>(m.position(0));
    // The test avoids empty text parts when a link opens the body or directly follows another
    // link.
    if (inicio > pos) partes.push_back({{"tipo", "texto"}, {"valor", corpo.substr(pos, inicio - pos)}});
    const std::string alvo = m[1].str();
    const Topico* t = achar(topicos, alvo);
    // The label written in the link wins, then the title of the target topic, and last the bare
    // key when no such topic exists.
    std::string rotulo = m[2].matched ? m[2].str() : (t ? t->titulo : alvo);
    // A link to a missing topic is still emitted, with "valido" false, so its label is not lost
    // from the text and the page can tell it apart.
    partes.push_back({{"tipo", "link"}, {"chave", alvo}, {"valor", rotulo}, {"valido", t != nullptr}});
    pos = inicio + static_cast<size_t>(m.length(0));
  }
  // Whatever follows the last link; with no link at all pos is still 0 and the whole body becomes
  // a single text part.
  if (pos < corpo.size()) partes.push_back({{"tipo", "texto"}, {"valor", corpo.substr(pos)}});
  return partes;
}

// An unknown key throws in obter before any splitting starts. The body is passed as a view of the
// catalog's own string, which outlives the call.
Json corpo_em_partes(std::string_view chave) { return partes_do_texto(obter(chave).corpo, catalogo()); }

}  // namespace quelta::ajuda
