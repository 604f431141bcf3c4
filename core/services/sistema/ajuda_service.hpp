// A ajuda do próprio programa: o catálogo fixo de tópicos (ajuda_topicos.cpp), a busca sem
// acentos com pesos, o índice por categoria, o corpo partido em texto e links (a página nunca
// monta HTML com os textos) e os dois textos legais (ajuda_textos_legais.cpp).
//
//   auto partes = ajuda::corpo_em_partes("backup");   // [{tipo: "texto"...}, {tipo: "link"...}]
//   auto achados = ajuda::buscar("orcamento");         // acha "orçamento"
//
// Só leitura de dados constantes: qualquer thread pode chamar.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/comum/valor.hpp"
#include "core/services/sistema/sistema_erros.hpp"

namespace quelta::ajuda {

class AjudaInvalidaError : public ValorInvalidoError {
 public:
  using ValorInvalidoError::ValorInvalidoError;
};

struct Topico {
  std::string chave;
  std::string categoria;
  std::string titulo;
  std::vector<std::string> palavras_chave;
  std::vector<std::string> relacionados;
  std::string corpo;
};

struct TextoLegal {
  std::string titulo;
  std::string texto;
};

// O catálogo na ordem em que é mostrado.
const std::vector<Topico>& catalogo();
// Os textos legais "termos" e "privacidade".
const TextoLegal& termos_de_uso();
const TextoLegal& politica_de_privacidade();

std::vector<std::string> categorias();
// [{categoria, topicos: [{chave, titulo}]}]; filtro em branco = todos.
Json indice(std::string_view filtro = "");
// Os tópicos achados, o mais relevante primeiro; termo em branco = todos, na ordem do catálogo.
std::vector<const Topico*> buscar(std::string_view termo);
// O tópico da chave; lança AjudaInvalidaError "Tópico não encontrado: {chave}".
const Topico& obter(std::string_view chave);
// (tópico, chave que falta) para links do corpo e relacionados que não nomeiam tópico.
std::vector<std::pair<std::string, std::string>> links_invalidos();
std::vector<std::pair<std::string, std::string>> links_invalidos(const std::vector<Topico>& topicos);
// Partes do corpo: {tipo: "texto", valor} ou {tipo: "link", chave, valor, valido}.
Json corpo_em_partes(std::string_view chave);
Json partes_do_texto(std::string_view corpo, const std::vector<Topico>& topicos);

namespace detail {
// NFKD sem marcas combinantes, em minúsculas.
std::string normalizar(std::string_view s);
// Pontos do tópico para o termo já normalizado e aparado.
int pontos(const Topico& t, std::string_view termo_normalizado);
}  // namespace detail

}  // namespace quelta::ajuda
