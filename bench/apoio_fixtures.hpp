// Gerador de volumes realistas para os benchmarks: produtos (com categorias) e pessoas com uma a
// três entradas em cada lista (endereços, telefones, e-mails), gravados pela sessão, de modo que
// os padrões do catálogo e os carimbos são os mesmos de uma gravação de verdade. Determinístico:
// a mesma contagem gera as mesmas linhas.
//
//   database::Sessao s = database::nova_sessao();
//   bench_apoio::gerar_produtos(s, 200000);
//   bench_apoio::gerar_pessoas(s, 100000);
//
// Só para os programas de bench/ (cabeçalho: cada bench/*.cpp vira um programa próprio).
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/comum/decimal.hpp"
#include "core/database/conexao.hpp"
#include "core/database/database.hpp"
#include "core/database/sessao.hpp"

namespace bench_apoio {

// Mediana, em milissegundos, do tempo real de `rodadas` execuções de f: a razão final de cada
// benchmark compara medianas medidas na mesma execução do programa.
inline double mediana_ms(const std::function<void()>& f, int rodadas) {
  std::vector<double> t;
  for (int i = 0; i < rodadas; ++i) {
    auto a = std::chrono::steady_clock::now();
    f();
    t.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count());
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

// Uma instalação nova numa pasta provisória (LOCALAPPDATA aponta para ela), com o banco padrão
// aberto pelo módulo database e um pool próprio sobre o mesmo arquivo para as consultas diretas
// que servem de referência. Apaga tudo no fim.
struct PastaBench {
  std::filesystem::path pasta;
  std::shared_ptr<quelta::database::Pool> pool;

  explicit PastaBench(const std::string& prefixo) {
    std::string modelo = "/tmp/" + prefixo + "_XXXXXX";
    pasta = mkdtemp(modelo.data());
    setenv("LOCALAPPDATA", pasta.c_str(), 1);
    quelta::database::inicializar_global();
    quelta::database::inicializar();
  }
  // Abre o pool direto depois de os dados estarem gravados.
  void abrir_pool_direto() {
    pool = quelta::database::Pool::abrir(quelta::database::caminho_banco_legado());
  }
  ~PastaBench() {
    if (pool) pool->fechar();
    quelta::database::encerrar();
    std::error_code ec;
    std::filesystem::remove_all(pasta, ec);
  }
};

namespace detail {

// Gerador congruencial simples: reprodutível e sem estado global.
struct Sorteio {
  uint64_t x;
  explicit Sorteio(uint64_t semente) : x(semente * 6364136223846793005ULL + 1442695040888963407ULL) {}
  uint32_t operator()(uint32_t n) {
    x = x * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>((x >> 33) % n);
  }
};

inline const char* const PRODUTOS[] = {"Leite integral", "Arroz branco", "Feijão carioca", "Café torrado",
                                       "Açúcar cristal", "Óleo de soja", "Macarrão espaguete", "Sabão em pó",
                                       "Detergente", "Refrigerante cola", "Água mineral", "Biscoito recheado",
                                       "Pão de forma", "Queijo muçarela", "Presunto", "Manteiga"};
inline const char* const MARCAS[] = {"Zivo", "Quelto", "Bom Dia", "Serrana", "Vale Verde", "Nativa"};
inline const char* const NOMES[] = {"Ana", "Bruno", "Carla", "Diego", "Elisa", "Fábio", "Gisele", "Hugo",
                                    "Íris", "João", "Karina", "Lucas", "Márcia", "Nélson", "Otávio", "Paula"};
inline const char* const SOBRENOMES[] = {"Silva", "Souza", "Oliveira", "Santos", "Pereira", "Lima",
                                         "Carvalho", "Gonçalves", "Araújo", "Ribeiro", "Conceição", "Melo"};
inline const char* const CIDADES[] = {"Campinas", "São Paulo", "Curitiba", "Belo Horizonte", "Recife",
                                      "Porto Alegre", "Goiânia", "Salvador"};
inline const char* const UFS[] = {"SP", "SP", "PR", "MG", "PE", "RS", "GO", "BA"};

// Grava e esquece o que a sessão acompanha a cada lote, para a memória do gerador não crescer.
inline void lote(quelta::database::Sessao& s, int i) {
  if (i % 5000 == 4999) s.limpar();
}

}  // namespace detail

// `n` produtos em 40 categorias; GTINs distintos, códigos internos em metade deles, 5% inativos.
inline void gerar_produtos(quelta::database::Sessao& s, int n) {
  using quelta::Decimal;
  using quelta::Valor;
  detail::Sorteio r(1);
  s.iniciar_escrita();
  std::vector<int64_t> categorias;
  for (int c = 0; c < 40; ++c) {
    auto cat = s.novo("categorias");
    cat.definir("nome", "Categoria " + std::to_string(c));
    s.flush();
    categorias.push_back(cat.id());
  }
  for (int i = 0; i < n; ++i) {
    auto p = s.novo("produtos");
    p.definir("codigo_barras", std::to_string(7890000000000LL + i));
    if (i % 2 == 0) p.definir("codigo", std::to_string(i + 1));
    p.definir("descricao", std::string(detail::PRODUTOS[r(16)]) + " " + detail::MARCAS[r(6)] + " " +
                               std::to_string(r(1000)));
    p.definir("marca", detail::MARCAS[r(6)]);
    p.definir("referencia", "REF-" + std::to_string(r(100000)));
    p.definir("categoria_id", Valor(categorias[r(40)]));
    p.definir("preco", Decimal::de_coeficiente(100 + r(20000), 2));
    p.definir("preco_custo", Decimal::de_coeficiente(50 + r(10000), 2));
    p.definir("estoque", Decimal::de_coeficiente(r(500000), 3));
    p.definir("estoque_minimo", Decimal::de_inteiro(r(20)));
    p.definir("ncm", "22021000");
    if (i % 20 == 0) p.definir("ativo", false);
    detail::lote(s, i);
  }
  s.commit();
  s.limpar();
}

// `n` pessoas, cada uma com um a três endereços, telefones e e-mails; documentos de 11 ou 14
// dígitos, únicos; papéis variados.
inline void gerar_pessoas(quelta::database::Sessao& s, int n) {
  using quelta::Valor;
  detail::Sorteio r(2);
  s.iniciar_escrita();
  for (int i = 0; i < n; ++i) {
    auto p = s.novo("pessoas");
    const bool fisica = i % 3 != 0;
    p.definir("nome_razao_social", std::string(detail::NOMES[r(16)]) + " " + detail::SOBRENOMES[r(12)] +
                                       " " + detail::SOBRENOMES[r(12)] + " " + std::to_string(i));
    if (!fisica) p.definir("apelido_nome_fantasia", "Comércio " + std::string(detail::SOBRENOMES[r(12)]));
    std::string doc = std::to_string(10000000000LL + i);
    if (!fisica) doc = std::to_string(10000000000000LL + i);
    p.definir("cpf_cnpj", doc);
    p.definir("pessoa_fisica", fisica);
    p.definir("e_cliente", r(10) < 8);
    p.definir("e_fornecedor", r(10) < 2);
    p.definir("e_vendedor", r(20) == 0);
    s.flush();
    const int64_t id = p.id();
    const int listas = 1 + static_cast<int>(r(3));
    for (int k = 0; k < listas; ++k) {
      auto e = s.novo("pessoa_enderecos");
      const uint32_t c = r(8);
      e.definir("pessoa_id", Valor(id));
      e.definir("logradouro", "Rua " + std::string(detail::SOBRENOMES[r(12)]) + ", " + std::to_string(r(2000)));
      e.definir("bairro", "Centro");
      e.definir("cidade", detail::CIDADES[c]);
      e.definir("uf", detail::UFS[c]);
      e.definir("cep", std::to_string(10000000 + r(89999999)));
      auto t = s.novo("pessoa_telefones");
      t.definir("pessoa_id", Valor(id));
      t.definir("numero", "(19) 9" + std::to_string(1000 + r(9000)) + "-" + std::to_string(1000 + r(9000)));
      auto m = s.novo("pessoa_emails");
      m.definir("pessoa_id", Valor(id));
      m.definir("endereco", "pessoa" + std::to_string(i) + "." + std::to_string(k) + "@exemplo.com.br");
    }
    detail::lote(s, i);
  }
  s.commit();
  s.limpar();
}

}  // namespace bench_apoio
