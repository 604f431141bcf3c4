// Tabela em PDF: A4 (paisagem por padrão), título, legenda, faixa de cabeçalho, linhas zebradas e
// rodapé com a paginação. O arquivo é montado pela escrita de PDF do pacote de boletos.
#include <algorithm>
#include <cstdio>

#include "core/boleto/pdf_escrita.hpp"
#include "core/services/exportacao/exportacao_detalhe.hpp"
#include "core/services/exportacao/exportacao_service.hpp"

namespace quelta::exportacao {

namespace {

using boleto::Fonte;

constexpr double MARGEM = 32;
constexpr double TITULO = 14, CABECALHO = 9, CORPO = 8.5, ALTURA_LINHA = 15;

}  // namespace

std::string para_pdf(std::string_view titulo, const std::vector<Coluna>& colunas,
                     const std::vector<Linha>& linhas, bool paisagem, std::string_view rodape) {
  return para_pdf(titulo, colunas, linhas, paisagem, rodape, momento_local());
}

std::string para_pdf(std::string_view titulo, const std::vector<Coluna>& colunas,
                     const std::vector<Linha>& linhas, bool paisagem, std::string_view rodape,
                     const Momento& emitido_em) {
  const double largura_pagina = paisagem ? 842 : 595;
  const double altura_pagina = paisagem ? 595 : 842;
  const double util = largura_pagina - 2 * MARGEM;
  const double topo = altura_pagina - MARGEM;
  const double inicio_tabela = topo - 46;
  const size_t por_pagina =
      std::max<size_t>(1, static_cast<size_t>((inicio_tabela - MARGEM - 18) / ALTURA_LINHA));
  const size_t ncol = colunas.size();

  // Textos passados a WinAnsi uma vez só: a medida, o corte e o desenho usam os mesmos bytes.
  std::vector<std::string> rotulos(ncol);
  std::vector<double> peso(ncol);
  std::vector<bool> numerica(ncol);
  for (size_t j = 0; j < ncol; ++j) {
    rotulos[j] = boleto::para_winansi(colunas[j].rotulo);
    peso[j] = boleto::largura_winansi(rotulos[j], CABECALHO, Fonte::NEGRITO);
    numerica[j] = detail::tipo_numerico(colunas[j].tipo);
  }
  const size_t amostra = std::min<size_t>(linhas.size(), 300);
  for (size_t i = 0; i < amostra; ++i)
    for (size_t j = 0; j < ncol && j < linhas[i].size(); ++j)
      if (linhas[i][j])
        peso[j] = std::max(peso[j], boleto::largura(*linhas[i][j], CORPO, Fonte::REGULAR));
  double soma = 0;
  for (double& p : peso) {
    p = std::clamp(p + 10, 40.0, 0.35 * util);
    soma += p;
  }
  std::vector<double> x(ncol), largura(ncol);
  double cursor = MARGEM;
  for (size_t j = 0; j < ncol; ++j) {  // sem colunas a soma é 0 e este laço não roda
    largura[j] = util * peso[j] / soma;
    x[j] = cursor;
    cursor += largura[j];
  }

  const size_t paginas = std::max<size_t>(1, (linhas.size() + por_pagina - 1) / por_pagina);
  const std::string titulo_w = boleto::cortar_winansi(
      boleto::para_winansi(titulo), util, TITULO, Fonte::NEGRITO);
  char legenda[128];
  std::snprintf(legenda, sizeof legenda, "%zu registro(s) - emitido em %02d/%02d/%04d %02d:%02d",
                linhas.size(), emitido_em.dia, emitido_em.mes, emitido_em.ano, emitido_em.hora,
                emitido_em.minuto);
  const std::string rodape_w = boleto::para_winansi(rodape.empty() ? "Quelta Videro" : rodape);

  std::vector<std::string> conteudos;
  conteudos.reserve(paginas);
  for (size_t p = 0; p < paginas; ++p) {
    boleto::Fluxo f;
    f.reservar(4096 + por_pagina * ncol * 64);
    f.texto(MARGEM, topo - 14, TITULO, Fonte::NEGRITO, titulo_w);
    f.texto(MARGEM, topo - 28, 8, Fonte::REGULAR, legenda);
    if (ncol > 0) {
      f.cor(0.118, 0.227, 0.373);
      f.retangulo(MARGEM, inicio_tabela - 4, util, ALTURA_LINHA);
      f.cor(1, 1, 1);
      for (size_t j = 0; j < ncol; ++j)
        f.texto(x[j] + 4, inicio_tabela, CABECALHO, Fonte::NEGRITO,
                boleto::cortar_winansi(rotulos[j], largura[j] - 8, CABECALHO, Fonte::NEGRITO));
    }
    f.cor(0, 0, 0);
    const size_t de = p * por_pagina, ate = std::min(linhas.size(), de + por_pagina);
    double y = inicio_tabela;
    for (size_t i = de; i < ate; ++i) {
      y -= ALTURA_LINHA;
      if ((i - de) % 2 == 1) {
        f.cor(0.957, 0.965, 0.976);
        f.retangulo(MARGEM, y - 4, util, ALTURA_LINHA);
        f.cor(0, 0, 0);
      }
      const Linha& l = linhas[i];
      for (size_t j = 0; j < ncol && j < l.size(); ++j) {
        if (!l[j] || l[j]->empty()) continue;
        std::string t = boleto::cortar_winansi(boleto::para_winansi(*l[j]), largura[j] - 8, CORPO);
        double tx = numerica[j] ? x[j] + largura[j] - 4 - boleto::largura_winansi(t, CORPO)
                                : x[j] + 4;
        f.texto(tx, y, CORPO, Fonte::REGULAR, t);
      }
    }
    const std::string paginacao =
        "Pagina " + std::to_string(p + 1) + " de " + std::to_string(paginas);
    const double lp = boleto::largura_winansi(paginacao, 7.5);
    // O rodapé dado pelo chamador é cortado antes da paginação, para não a encobrir.
    f.texto(MARGEM, 26, 7.5, Fonte::REGULAR,
            boleto::cortar_winansi(rodape_w, util - lp - 12, 7.5));
    f.texto(largura_pagina - MARGEM - lp, 26, 7.5, Fonte::REGULAR, paginacao);
    conteudos.push_back(f.tirar());
  }
  return boleto::montar_pdf(conteudos, largura_pagina, altura_pagina);
}

}  // namespace quelta::exportacao
