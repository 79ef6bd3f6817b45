<?xml version="1.0" encoding="UTF-8"?>
<!-- a comment -->
<ColorCorrection id="sh010&amp;x">
  <SOPNode><Description>warm</Description><Slope>1.1 1.0 0.9</Slope><Offset>-0.01 0 0.02</Offset><Power>1 1 1</Power></SOPNode>
  <SatNode><Saturation>0.8</Saturation></SatNode>
</ColorCorrection>
