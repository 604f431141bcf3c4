// Fuzz da forma INI dos arquivos das bibliotecas fiscais. A primeira metade da entrada é um
// valor vindo do cadastro: escrito numa chave, não pode abrir seção nem chave nova, e o leitor
// devolve o mesmo valor (sem os caracteres de controle). A segunda metade é um INI qualquer
// (um arquivo de configuração mexido por fora): o leitor nunca falha.
#include <string>

#include "core/acbr/ini.hpp"
#include "core/comum/texto.hpp"
#include "fuzz/apoio.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
  using namespace quelta;
  const std::string_view entrada = fuzz::como_texto(dados, tamanho);
  const std::string_view valor = entrada.substr(0, entrada.size() / 2);
  const std::string_view texto_livre = entrada.substr(entrada.size() / 2);

  acbr::Ini ini;
  ini.secao("Emitente").valor("RazaoSocial", valor).valor("UF", "SP");
  ini.secao("DFe").valor("ArquivoPFX", "/certificado.pfx");
  const std::string& texto = ini.texto();
  size_t linhas = 0;
  for (char c : texto) linhas += c == '\n';
  FUZZ_EXIGIR(linhas == 7);  // 2 seções, 3 chaves, 2 linhas vazias
  FUZZ_EXIGIR(acbr::ler_valor_ini(texto, "DFe", "ArquivoPFX") == "/certificado.pfx");
  FUZZ_EXIGIR(acbr::ler_valor_ini(texto, "Emitente", "UF") == "SP");
  FUZZ_EXIGIR(acbr::ler_valor_ini(texto, "Emitente", "RazaoSocial") == texto::aparar(acbr::valor_ini_seguro(valor)));

  (void)acbr::ler_valor_ini(texto_livre, "NFe", "PathSalvar");
  return 0;
}
